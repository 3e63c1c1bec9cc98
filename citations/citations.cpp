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

void take_option(CitationSettings& settings, int option) {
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
        break;
    }
}

// The settings and operands of argv, or the status the run ends with at once: 0 after the
// usage (-h, -?, --help) or the version banner (--version), 2 after an unknown option.
CommandLine<CitationSettings> parse_command_line(int argc, char** argv) {
    CommandLine<CitationSettings> line;
    const ToolFrame tool{TOOL_NAME, TOOL_VERSION, usage};
    auto take = [&](int option, const char*) { take_option(line.settings, option); };
    line.exit_status = take_options(argc, argv, tool, "qcNaflh?", take, line.operands);
    return line;
}

int run_citations(int argc, char** argv) {
    CommandLine<CitationSettings> line = parse_command_line(argc, argv);
    if (line.exit_status)
        return *line.exit_status;
    const CitationSettings& settings = line.settings;
    ReferenceLister lister(settings, ".");
    auto list_one = [&](const std::string& name) { lister.list_references(name); };
    if (!line.operands.empty()) {
        for (const std::string& operand : line.operands) {
            if (settings.list_input)
                read_list(TOOL_NAME, operand.c_str(), list_one);
            else
                lister.list_references(operand);
        }
    } else if (settings.list_input) {
        read_list(TOOL_NAME, nullptr, list_one);
    } else {
        lister.list_references("-");
    }
    xmlCleanupParser();
    return 0;
}

} // namespace

int citations_main(int argc, char** argv) {
    return run_with_checked_output(TOOL_NAME, run_citations, argc, argv);
}

} // namespace pellux::citations
