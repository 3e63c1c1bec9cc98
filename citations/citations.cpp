#include "citations/citations.hpp"

#include "citations/lister.hpp"
#include "core/frame.hpp"
#include "core/objects.hpp"

#include <cstdio>
#include <string>

namespace pellux::citations {
namespace {

void usage() {
    show_usage({
        "Usage: pellux-citations [-acflNqh?] [<object>...]",
        "",
        "Options:",
        "  -a         Print unmatched codes",
        "  -c         Only show references in content section",
        "  -f         Print the source filename for each reference",
        "  -l         Treat input as list of CSDB objects",
        "  -N         Assume filenames omit issue info",
        "  -q         Quiet mode",
        "  -h -?      Show help/usage message",
        "  --version  Show version information",
        "  <object>   CSDB object to list references in",
    });
}

} // namespace

int citations_main(int argc, char** argv) {
    CitationSettings settings;
    reset_option_parser();
    int option;
    while ((option = getopt_long(argc, argv, "qcNaflh?", version_long_options, nullptr)) != -1) {
        switch (option) {
        case 'q':
            settings.quiet = true;
            break;
        case 'c':
            settings.content_only = true;
            break;
        case 'N':
            settings.omit_issue = true;
            break;
        case 'a':
            settings.codes_only = true;
            break;
        case 'f':
            settings.show_source = true;
            break;
        case 'l':
            settings.list_input = true;
            break;
        default:
            if (frame_option(option, usage, TOOL_NAME, TOOL_VERSION))
                return 0;
            break;
        }
    }

    ReferenceLister lister(settings, ".");
    auto list_one = [&](const std::string& name) { lister.list_references(name); };
    if (optind < argc) {
        for (int i = optind; i < argc; ++i) {
            if (settings.list_input)
                read_list(TOOL_NAME, argv[i], list_one);
            else
                lister.list_references(argv[i]);
        }
    } else if (settings.list_input) {
        read_list(TOOL_NAME, nullptr, list_one);
    } else {
        lister.list_references("-");
    }
    std::fflush(stdout);
    xmlCleanupParser();
    return 0;
}

} // namespace pellux::citations
