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

// One step of the run, in order: an object to list, or a message that stands between two
// objects (a list that could not be read).
struct Step {
    std::string object;
    std::string message;
};

std::vector<Step> steps_of(const CitationSettings& settings, int first, int argc, char** argv) {
    std::vector<Step> steps;
    auto take = [&](const std::string& name) { steps.push_back({name, {}}); };
    if (first >= argc) {
        if (settings.list_input)
            read_list_stream(stdin, take);
        else
            take("-");
        return steps;
    }
    for (int i = first; i < argc; ++i) {
        if (!settings.list_input)
            take(argv[i]);
        else if (!read_list_file(argv[i], take))
            steps.push_back({{}, error_text(TOOL_NAME, "Could not read list: %s\n", argv[i])});
    }
    return steps;
}

} // namespace
} // namespace pellux::citations

int citations_main(int argc, char** argv) {
    using namespace pellux;
    using namespace pellux::citations;
    StandardStreams::get().begin();
    CitationSettings settings;
    settings.jobs = available_cpus();
    reset_option_parser();
    int option;
    while ((option = getopt_long(argc, argv, "qcNaflj:h?", version_long_options, nullptr)) != -1) {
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
            if (!parse_jobs(optarg, settings.jobs)) {
                print_error(TOOL_NAME, "Invalid number of jobs: %s\n", optarg);
                StandardStreams::get().flush();
                return 2;
            }
            break;
        case 0:
            show_version(TOOL_NAME, TOOL_VERSION);
            StandardStreams::get().flush();
            return 0;
        case 'h':
        case '?':
        default:
            usage();
            StandardStreams::get().flush();
            return 0;
        }
    }

    std::vector<Step> steps = steps_of(settings, optind, argc, argv);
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
