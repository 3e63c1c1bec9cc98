#include "citations/citations.hpp"

#include "citations/json_report.hpp"
#include "citations/lister.hpp"
#include "core/csdb/objects.hpp"
#include "core/run/frame.hpp"
#include "core/run/output.hpp"
#include "core/run/pipeline.hpp"
#include "core/run/progress.hpp"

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
        "  --search <dir> Look for referenced files in <dir> too, after the working directory",
        "  --search-recursive <dir> The same for <dir> and its subdirectories",
        "  --format <f> Print text or json (one JSON object per reference)",
        "  --strict   Exit with status 1 after an unmatched or unreadable object",
        "  --no-progress Show no progress line on a terminal",
        "  -h -?      Show help/usage message",
        "  --version  Show version information",
        "  <object>   CSDB object to list references in",
    });
}

// What getopt_long returns for --search and --search-recursive: no option letter, nor a value
// of the frame's.
constexpr int SEARCH_OPTION = 0x101;
constexpr int SEARCH_RECURSIVE_OPTION = 0x102;

void take_option(CitationSettings& settings, int option, const char* value) {
    switch (option) {
    case SEARCH_OPTION:
    case SEARCH_RECURSIVE_OPTION:
        settings.search.emplace_back(value, option == SEARCH_RECURSIVE_OPTION);
        break;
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
        take_report_option(settings.report, option, value, {Format::TEXT, Format::JSON});
        break;
    }
}

// The settings and operands of argv, or the status the run ends with at once: 0 after the
// usage (-h, -?, --help) or the version banner (--version), 2 after an unknown option or a
// value of -j that is no number of jobs.
CommandLine<CitationSettings> parse_command_line(int argc, char** argv) {
    CommandLine<CitationSettings> line;
    const ToolFrame tool{TOOL_NAME, TOOL_VERSION, usage};
    auto take = [&](int option, const char* value) { take_option(line.settings, option, value); };
    static const std::vector<struct option> long_options = [] {
        std::vector<struct option> table =
            report_long_options({FORMAT_OPTION, STRICT_OPTION, NO_PROGRESS_OPTION});
        table.push_back({"search", required_argument, nullptr, SEARCH_OPTION});
        table.push_back({"search-recursive", required_argument, nullptr, SEARCH_RECURSIVE_OPTION});
        return table;
    }();
    line.exit_status = take_options_with_jobs(argc, argv, tool, "qcNaflj:h?", take, line.operands,
                                              line.settings.jobs, long_options);
    if (!line.exit_status)
        line.exit_status = check_report_options(tool, line.settings.report);
    return line;
}

// The objects to list, in order: the names in the lists (-l), else the operands, else
// standard input.
ObjectList objects_of(const CitationSettings& settings, const std::vector<std::string>& operands) {
    ObjectList objects;
    if (settings.list_input)
        read_object_lists(operands, objects);
    else if (operands.empty())
        objects.add_object("-");
    else
        for (const std::string& operand : operands)
            objects.add_object(operand);
    objects.shrink();
    return objects;
}

// The json form of one object's result: its parser messages on standard error, a record per
// reference on standard output (an unmatched one has a null file), and with --strict a record
// for an object that could not be read.
void print_json(const ObjectCitations& result, const CitationSettings& settings) {
    if (!result.parser_messages.empty())
        print_err(result.parser_messages);
    // Under --strict an object that could not be read is a record of its own.
    if (!result.readable && settings.report.strict)
        print_out(json_line(unreadable_file_json(result.source, result.read_failure)));
    for (size_t i = 0; i < result.size(); ++i)
        print_out(json_line(citation_json(result.source, result[i].code,
                                          settings.codes_only ? nullptr : &result[i].file)));
}

// Whether the result holds a problem that --strict counts: an object that could not be read,
// or a reference whose file was looked for and not found.
bool has_problem(const ObjectCitations& result, const CitationSettings& settings) {
    if (!result.readable)
        return true;
    if (settings.codes_only)
        return false;
    for (const Citation& citation : result.cited) {
        if (!citation.file)
            return true;
    }
    return false;
}

int run_citations(int argc, char** argv) {
    CommandLine<CitationSettings> line = parse_command_line(argc, argv);
    if (line.exit_status)
        return *line.exit_status;
    const CitationSettings& settings = line.settings;
    const ObjectList listed = objects_of(settings, line.operands);
    const ReferenceLister lister(settings, ".");
    PipelineLimits limits;
    limits.jobs = settings.jobs;
    // Objects cost the lister so little that two batches per worker ahead of the committer
    // (about 2 ms of a worker's work) stalled every worker whenever one was preempted on a busy
    // machine: at -j 15 under a load of 15, 16 batches took a run of 20,000 modules from about
    // 1.0 s to 0.5 s, for a few MB more held results.
    limits.window_batches = 16;
    bool problems = false;
    size_t objects = 0;
    ProgressLine progress(TOOL_NAME, settings.report.progress);
    // The form of every object's result, chosen once for the run.
    void (*const render)(const ObjectCitations&, const CitationSettings&) =
        settings.report.format == Format::JSON ? print_json : print_citations;
    run_ordered<ObjectCitations>(
        listed.size(), limits,
        [&](Worker& worker, size_t i) {
            return listed.is_object(i) ? lister.list_references(worker, std::string(listed.path(i)))
                                       : ObjectCitations{};
        },
        [&](size_t i, ObjectCitations& result) {
            progress.update(i + 1, listed.size(), "listing");
            if (!listed.is_object(i)) {
                print_error(TOOL_NAME, "Could not read list: %s\n",
                            std::string(listed.path(i)).c_str());
                problems = true;
                return true;
            }
            objects += result.readable ? 1 : 0;
            render(result, settings);
            problems = problems || has_problem(result, settings);
            return true;
        });
    // Under --strict a run that had no object to read (an empty list) fails closed.
    if (settings.report.strict && !problems && objects == 0) {
        print_error(TOOL_NAME, "No object was read.\n");
        problems = true;
    }
    return settings.report.strict && problems ? 1 : 0;
}

} // namespace

int citations_main(int argc, char** argv) {
    return run_with_checked_output(TOOL_NAME, run_citations, argc, argv);
}

} // namespace pellux::citations
