#include "citations/citations.hpp"

#include "citations/lister.hpp"
#include "core/frame.hpp"
#include "core/objects.hpp"
#include "core/output.hpp"
#include "core/pipeline.hpp"

#include <string>
#include <vector>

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
        "  -j <n>     Use <n> workers (default: one per CPU)",
        "  -l         Treat input as list of CSDB objects",
        "  -N         Assume filenames omit issue info",
        "  -q         Quiet mode",
        "  -h -?      Show help/usage message",
        "  --version  Show version information",
        "  <object>   CSDB object to list references in",
    });
}

void take_option(CitationSettings& settings, JobsOption& jobs, int option, const char* value) {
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
    case 'j':
        jobs.take(value);
        break;
    default:
        break;
    }
}

// The settings and operands of argv, or the status the run ends with at once: 0 after the
// usage (-h, -?, --help) or the version banner (--version), 2 after an unknown option or a
// value of -j that is no number of jobs.
CommandLine<CitationSettings> parse_command_line(int argc, char** argv) {
    CommandLine<CitationSettings> line;
    const ToolFrame tool{TOOL_NAME, TOOL_VERSION, usage};
    JobsOption jobs;
    auto take = [&](int option, const char* value) {
        take_option(line.settings, jobs, option, value);
    };
    line.exit_status =
        take_options(argc, argv, tool, "qcNaflj:h?", take, line.operands, {&jobs_long_option, 1});
    if (!line.exit_status)
        line.exit_status = jobs.check(TOOL_NAME);
    line.settings.jobs = jobs.jobs;
    return line;
}

// One step of the run, in order: an object to list, or a message that stands between two
// objects (a list that could not be read).
struct Step {
    std::string object;
    std::string message;
};

std::vector<Step> steps_of(const CitationSettings& settings,
                           const std::vector<std::string>& operands) {
    std::vector<Step> steps;
    auto take = [&](const std::string& name) { steps.push_back({name, {}}); };
    if (operands.empty()) {
        if (settings.list_input)
            read_list_stream(stdin, take);
        else
            take("-");
        return steps;
    }
    for (const std::string& operand : operands) {
        if (!settings.list_input)
            take(operand);
        else if (!read_list_file(operand.c_str(), take))
            steps.push_back(
                {{}, error_text(TOOL_NAME, "Could not read list: %s\n", operand.c_str())});
    }
    return steps;
}

} // namespace
} // namespace pellux::citations

int citations_main(int argc, char** argv) {
    using namespace pellux;
    using namespace pellux::citations;
    StandardStreams::get().begin();
    CommandLine<CitationSettings> line = parse_command_line(argc, argv);
    if (line.exit_status)
        return *line.exit_status;
    const CitationSettings& settings = line.settings;
    std::vector<Step> steps = steps_of(settings, line.operands);
    ReferenceLister lister(settings, ".");
    lister.prepare();
    PipelineLimits limits;
    limits.jobs = settings.jobs;
    run_ordered<ObjectCitations>(
        steps.size(), limits, [&](size_t i) { return file_cost(steps[i].object); },
        [&](Worker& worker, size_t i) {
            return steps[i].message.empty() ? lister.list_references(worker, steps[i].object)
                                            : ObjectCitations{};
        },
        [&](size_t i, ObjectCitations& result) {
            if (steps[i].message.empty())
                print_citations(result, settings);
            else
                print_err(steps[i].message);
            return true;
        });
    StandardStreams::get().flush();
    xmlCleanupParser();
    return 0;
}
