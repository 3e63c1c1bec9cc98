#include "citations.hpp"

#include "frame.hpp"
#include "lister.hpp"
#include "objects.hpp"
#include "standard_output.hpp"

#include <cstdio>
#include <string>

namespace pellux {
namespace {

const char* const tool_name = "pellux-citations";
const char* const tool_version = "1.3.1";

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

int run_citations(int argc, char** argv) {
    CitationSettings settings;
    reset_option_parser();
    int option;
    while ((option = getopt_long(argc, argv, "qcNaflh?", version_long_options, nullptr)) != -1) {
        switch (option) {
        case 'q': settings.quiet = true; break;
        case 'c': settings.content_only = true; break;
        case 'N': settings.omit_issue = true; break;
        case 'a': settings.codes_only = true; break;
        case 'f': settings.show_source = true; break;
        case 'l': settings.list_input = true; break;
        case 0:
            show_version(tool_name, tool_version);
            flush_standard_output();
            return 0;
        case 'h':
        case '?':
        default:
            usage();
            flush_standard_output();
            return 0;
        }
    }

    ReferenceLister lister(settings, ".");
    auto list_one = [&](const std::string& name) { lister.list_references(name); };
    if (optind < argc) {
        for (int i = optind; i < argc; ++i) {
            if (settings.list_input)
                read_list(tool_name, argv[i], list_one);
            else
                lister.list_references(argv[i]);
        }
    } else if (settings.list_input) {
        read_list(tool_name, nullptr, list_one);
    } else {
        lister.list_references("-");
    }
    flush_standard_output();
    xmlCleanupParser();
    return 0;
}

} // namespace
} // namespace pellux

int citations_main(int argc, char** argv) {
    pellux::hold_closed_standard_streams();
    int status = pellux::run_citations(argc, argv);
    return pellux::finish_standard_output(pellux::tool_name, status);
}
