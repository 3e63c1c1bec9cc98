/*
 * Turns the command line into CheckerSettings, or into an exit status with a message when the
 * options cannot run. The option loop hands each option to take_option, which writes the settings
 * at once but leaves in Gathered the queries and kinds of check, which are judged when every
 * option has been seen. parse_command_line then checks the report options, the conflicts between
 * options, the queries, the kinds of check and what -u and -m need. The first check to fail sets
 * the status and the later ones are skipped, so their order decides which error is reported.
 * Pattern files are read last.
 */
#include "linkaudit/command_line.hpp"

#include "core/base/result.hpp"
#include "core/csdb/objects.hpp"
#include "core/run/report_options.hpp"
#include "linkaudit/linkaudit.hpp"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

namespace pellux::linkaudit {
namespace {

// Handed to the option loop through ToolFrame. The text is written by hand, so an option added to
// the letters in parse_command_line or to long_options needs its line here too.
void usage() {
    show_usage({
        "Usage: pellux-linkaudit [-d <dir>] [-m <object>] [-s <source>] [-t <target>] "
        "[-ceFLlnquvh?]",
        "",
        "Options:",
        "  -h -?          Show help/usage message.",
        "  -c             Only check references in content section of targets.",
        "  -d <dir>       Check data modules in directory <dir>.",
        "  -e             Check externalPubRefs.",
        "  -F             Fail on first invalid reference, returning error code.",
        "  -f             List files containing invalid references.",
        "  -j <n>         Use <n> workers (default: one per CPU).",
        "  -L             Input is a list of data module filenames.",
        "  -l             List invalid references.",
        "  -m <object>    Change refs to <source> into refs to <object>.",
        "  -n             Include filename in list of invalid references.",
        "  -q             Do not show an error on invalid references.",
        "  -R             With -d, check the subdirectories of <dir> too.",
        "  -s <source>    Use only <source> as source.",
        "  -t <target>    Only check references in <target>.",
        "  -u             Update address items of references.",
        "  -v             Verbose output.",
        "  --keep-format  With -u or -m, write only the changed elements anew.",
        "  --recover      Finish the writes that an interrupted run left unfinished.",
        "  --dry-run      With -u or -m, write nothing: show a diff of what would change.",
        "  --repin <what> With -u, point references at the latest registered issue:",
        "                 missing, stale, or either followed by ,official.",
        "  --check <kinds> Check these kinds of reference, comma-separated (default: references).",
        "  --graphics-path <dir> Also look for graphics in <dir> and its subdirectories.",
        "  --cited-by <object>",
        "                 List the valid references to <object>.",
        "  --chains       With --cited-by, list the chains up to each publication module.",
        "  --closure <object>",
        "                 List every object that <object> reaches through valid references.",
        "  --graph        List every object and every reference.",
        "  --orphans      List the registered objects that no target references.",
        "  --format <f>   Report invalid references as text, gnu, github, json, sarif or html.",
        "                 (queries: text, json; gnu with --cited-by, dot with --graph)",
        "  --no-progress  Show no progress line on a terminal.",
        "  --strict       Exit with status 1 when any problem was reported.",
        "  --summary      Show the figures of the run at the end.",
        "  --exclude <pattern>  Do not check references whose code matches <pattern>.",
        "  --exclude-from <file>  Read --exclude patterns from <file>, one a line.",
        "  --baseline <file>  Report only invalid references that <file> does not hold.",
        "  --write-baseline <file>  Write the invalid references found to <file>.",
        "  --targets-from <list>  Check only the objects named in <list> (- for stdin).",
        "  --version      Show version information.",
    });
}

// What getopt_long returns for the checker's long options: no option letter, nor a value of
// the frame's.
constexpr int KEEP_FORMAT_OPTION = 0x101;
// These values lie above 0xFF, so none can equal a letter that take_option also switches on. Each
// must stay distinct from the others, as the value is all that tells take_option which long option
// was given.
constexpr int EXCLUDE_OPTION = 0x102;
constexpr int EXCLUDE_FROM_OPTION = 0x103;
constexpr int BASELINE_OPTION = 0x104;
constexpr int WRITE_BASELINE_OPTION = 0x105;
constexpr int TARGETS_FROM_OPTION = 0x106;
constexpr int CITED_BY_OPTION = 0x107;
constexpr int CHAINS_OPTION = 0x108;
constexpr int CLOSURE_OPTION = 0x109;
constexpr int GRAPH_OPTION = 0x10A;
constexpr int ORPHANS_OPTION = 0x10B;
constexpr int CHECK_OPTION = 0x10C;
constexpr int GRAPHICS_PATH_OPTION = 0x10D;
constexpr int DRY_RUN_OPTION = 0x10E;
constexpr int REPIN_OPTION = 0x10F;
constexpr int RECOVER_OPTION = 0x110;

// The checker's long options (--keep-format, the queries, the CI options) and the reporting
// options.
const std::vector<struct option> long_options = [] {
    // The reporting options come first and the checker's own are appended. The null flag in each
    // entry makes getopt_long return the entry's last member, which take_option then receives as
    // its option.
    std::vector<struct option> table =
        report_long_options({FORMAT_OPTION, SUMMARY_OPTION, STRICT_OPTION, NO_PROGRESS_OPTION});
    table.push_back({"keep-format", no_argument, nullptr, KEEP_FORMAT_OPTION});
    table.push_back({"recover", no_argument, nullptr, RECOVER_OPTION});
    table.push_back({"dry-run", no_argument, nullptr, DRY_RUN_OPTION});
    table.push_back({"repin", required_argument, nullptr, REPIN_OPTION});
    table.push_back({"exclude", required_argument, nullptr, EXCLUDE_OPTION});
    table.push_back({"exclude-from", required_argument, nullptr, EXCLUDE_FROM_OPTION});
    table.push_back({"baseline", required_argument, nullptr, BASELINE_OPTION});
    table.push_back({"write-baseline", required_argument, nullptr, WRITE_BASELINE_OPTION});
    table.push_back({"targets-from", required_argument, nullptr, TARGETS_FROM_OPTION});
    table.push_back({"cited-by", required_argument, nullptr, CITED_BY_OPTION});
    table.push_back({"chains", no_argument, nullptr, CHAINS_OPTION});
    table.push_back({"closure", required_argument, nullptr, CLOSURE_OPTION});
    table.push_back({"graph", no_argument, nullptr, GRAPH_OPTION});
    table.push_back({"orphans", no_argument, nullptr, ORPHANS_OPTION});
    table.push_back({"check", required_argument, nullptr, CHECK_OPTION});
    table.push_back({"graphics-path", required_argument, nullptr, GRAPHICS_PATH_OPTION});
    return table;
}();

// The names that --check takes, with their bits.
constexpr std::pair<std::string_view, unsigned> CHECK_NAMES[] = {
    {"references", CHECK_REFERENCES},
    {"graphics", CHECK_GRAPHICS},
    {"internal", CHECK_INTERNAL},
    {"fragments", CHECK_FRAGMENTS},
    {"applicability", CHECK_APPLICABILITY},
    {"comments", CHECK_COMMENTS},
    {"all", CHECK_ALL},
};

// What the option loop gathers besides the settings.
struct Gathered {
    // One bit for each kind of query, so the same query given twice leaves a single bit, while two
    // different ones leave two for check_query to refuse.
    unsigned queries = 0;                 // the query bits of every query option given
    // Empty without --check, which leaves the default of the settings in force. It cannot start at
    // 0, as that would look like a --check that chose nothing.
    std::optional<unsigned> checks;       // the kinds of every --check, when one was given
    std::optional<std::string> bad_check; // the first name --check does not know
};

// Adds the kinds of one --check value (names separated by commas) to `gathered`.
void take_checks(Gathered& gathered, std::string_view value) {
    // Starts from the kinds gathered so far, so that repeated options add up: --check graphics
    // --check internal checks both. The reference stays good through the loop, as nothing below
    // replaces the optional's value.
    unsigned& checks = gathered.checks.emplace(gathered.checks.value_or(0));
    while (true) {
        size_t comma = value.find(',');
        // Without a comma the count is npos and the name is all that remains. An empty name, as
        // after a trailing comma, matches no entry and so counts as unknown.
        std::string_view name = value.substr(0, comma);
        auto known = std::find_if(std::begin(CHECK_NAMES), std::end(CHECK_NAMES),
                                  [&](const auto& entry) { return entry.first == name; });
        if (known != std::end(CHECK_NAMES))
            checks |= known->second;
        else if (!gathered.bad_check)
            gathered.bad_check = std::string(name);
        if (comma == std::string_view::npos)
            break;
        // Drops the name and its comma: "graphics,internal" has its comma at 8, so 9 characters go
        // and "internal" is left for the next round.
        value.remove_prefix(comma + 1);
    }
}

// The patterns of an --exclude-from file: one a line, without the blanks around it; blank
// lines and lines whose first other character is '#' are left out.
Result read_patterns(const std::string& path, std::vector<std::string>& patterns) {
    return read_lines(path, [&](std::string_view line) {
        // The carriage return counts as a blank, so a file with CRLF line ends gives the same
        // patterns. Only a '#' that comes first makes a comment: "AB #1" is kept whole as a
        // pattern.
        size_t first = line.find_first_not_of(" \t\r");
        if (first != std::string_view::npos && line[first] != '#')
            patterns.emplace_back(line.substr(first, line.find_last_not_of(" \t\r") - first + 1));
    });
}

// The queries the command line asked for, as bits (one is allowed per run).
unsigned query_bit(Query query) {
    // Gives each query a bit of its own, which lets check_query find a second query by arithmetic
    // on the gathered bits alone.
    return 1u << static_cast<unsigned>(query);
}

// The formats each query writes.
bool query_writes(Query query, Format format) {
    // Lists every format without a default label, so that a compiler can warn when a new Format is
    // not placed here. The return after the switch answers for a value that is no enumerator.
    switch (format) {
    case Format::TEXT:
    case Format::JSON:
    case Format::HTML:
        return true;
    case Format::GNU:
        return query == Query::CITED_BY;
    case Format::DOT:
        return query == Query::GRAPH;
    case Format::GITHUB:
    case Format::SARIF:
        return false;
    }
    return false;
}

// The option's name as the user typed it, for the messages of check_query. That function has
// returned for Query::NONE before it asks, so the empty string does not reach a message.
const char* query_option(Query query) {
    switch (query) {
    case Query::CITED_BY:
        return "--cited-by";
    case Query::GRAPH:
        return "--graph";
    case Query::CLOSURE:
        return "--closure";
    case Query::ORPHANS:
        return "--orphans";
    case Query::NONE:
        break;
    }
    return "";
}

// The usage errors of the queries: one query a run, none with the options that write or
// stop early, each in a format it writes. Prints the message and gives the status.
std::optional<int> check_query(const CheckerSettings& settings, unsigned queries) {
    // Prints and gives the status in one step, so each rule below is a single return and the first
    // one broken is the only one reported.
    auto refuse = [](const std::string& message) {
        print_error(TOOL_NAME, "%s\n", message.c_str());
        return std::optional<int>(USAGE_ERROR);
    };
    // Clearing the lowest set bit leaves something only when two or more were set: binary 110 &
    // 101 is 100, refused, while 100 & 011 is 0. With no query, 0 & ~0 is 0 as well.
    if ((queries & (queries - 1)) != 0)
        return refuse("Only one of --cited-by, --closure, --graph and --orphans can be given.");
    // settings.query holds the last query asked for, which is the only kind asked for once the
    // test above has passed.
    if (settings.chains && settings.query != Query::CITED_BY)
        return refuse("--chains needs --cited-by.");
    Format format = settings.report.format;
    // An ordinary check ends here, as the rules further down are for queries only. The dot format
    // is refused because it draws a graph, which only --graph lists.
    if (settings.query == Query::NONE) {
        if (format == Format::DOT)
            return refuse("--format dot needs --graph.");
        return std::nullopt;
    }
    // -m needs no test of its own, since take_option sets update_refs for it. --dry-run and
    // --repin are caught the same way: conflict has already refused them without update_refs.
    if (settings.update_refs || settings.keep_format || settings.fail_on_invalid ||
        settings.list_mode != ListMode::SHOW_ERRORS || settings.baseline || settings.write_baseline)
        return refuse(
            std::string(query_option(settings.query)) +
            " takes none of -u, -m, -l, -f, -F, --keep-format, --baseline and --write-baseline.");
    // For example, --orphans with --format gnu is refused, while --cited-by with --format gnu
    // passes.
    if (!query_writes(settings.query, format))
        return refuse(std::string("--format ") + format_name(format) + " does not go with " +
                      query_option(settings.query) + ".");
    return std::nullopt;
}

// The first value given for a file-name option counts; later ones are ignored.
void take_first(std::optional<std::string>& setting, const char* value) {
    // Tests whether a value was given, not whether it is empty: an empty first value still keeps
    // out later ones.
    if (!setting)
        setting = value;
}

// "missing" or "stale", optionally followed by ",official"; nullopt for anything else.
std::optional<Repin> parse_repin(const std::string& value) {
    Repin repin;
    std::string what = value;
    const std::string official = ",official";
    // The size test keeps the subtraction from wrapping below zero for short values. It also asks
    // for something before the suffix, so ",official" alone stays whole and is refused as neither
    // word. "stale,official" has 14 characters and the suffix 9, so the comparison starts at 5 and
    // "stale" remains.
    if (what.size() > official.size() &&
        what.compare(what.size() - official.size(), official.size(), official) == 0) {
        repin.official = true;
        what.resize(what.size() - official.size());
    }
    if (what == "missing")
        repin.what = Repin::MISSING;
    else if (what == "stale")
        repin.what = Repin::STALE;
    else
        return std::nullopt;
    return repin;
}

// Why the options given together cannot run; empty when they can.
std::string conflict(const CheckerSettings& settings, bool bad_repin) {
    // Comes first because a value that did not parse leaves settings.repin empty, which the next
    // test would take for no --repin at all.
    if (bad_repin)
        return "--repin takes missing or stale, optionally followed by ,official.";
    if (settings.repin && !settings.update_refs)
        return "--repin must be given with -u.";
    // -m passes this test too, as take_option turns update_refs on with it.
    if (settings.dry_run && !settings.update_refs)
        return "--dry-run must be given with -u or -m.";
    // The diff owns standard output: a report written there as a whole cannot share it (the
    // line forms' lines stand between the diffs of the targets, where git apply passes them).
    Format format = settings.report.format;
    if (settings.dry_run && format != Format::TEXT && format != Format::GNU &&
        format != Format::GITHUB)
        return std::string("--dry-run writes its diff to standard output, which --format ") +
               format_name(format) + " takes.";
    return {};
}

// Applies one option to the settings, called once for each in command-line order. Options that
// name a single file keep their first value (take_first), those that pick a mode keep the last,
// and patterns, graphics folders and query objects pile up. Nothing is refused here: what is wrong
// is noted in `gathered` or `bad_repin` and reported after the loop, when the whole command line
// is known.
void take_option(CheckerSettings& settings, Gathered& gathered, int option, const char* value,
                 bool& bad_repin) {
    // Keeps the last query as the one to run and the bits of all of them, from which check_query
    // sees whether there were several.
    auto ask = [&](Query query) {
        settings.query = query;
        gathered.queries |= query_bit(query);
    };
    switch (option) {
    case 's':
        take_first(settings.source_object, value);
        break;
    case 't':
        take_first(settings.target_object, value);
        break;
    case 'c':
        settings.content_only = true;
        break;
    case 'u':
        settings.update_refs = true;
        break;
    case 'F':
        settings.fail_on_invalid = true;
        break;
    case 'f':
        // -f and -l set the same field, so the later of the two on the command line decides what
        // is listed.
        settings.list_mode = ListMode::LIST_FILES;
        break;
    case 'v':
        settings.verbose = true;
        break;
    case 'e':
        settings.check_external_pubs = true;
        break;
    case 'l':
        settings.list_mode = ListMode::LIST_REFS;
        break;
    case 'd':
        take_first(settings.directory, value);
        break;
    case 'L':
        settings.list_input = true;
        break;
    case 'm':
        take_first(settings.recode_object, value);
        // Recoding is a form of update, so -m alone starts update mode. The checks that look at
        // update_refs therefore cover -m without naming it.
        settings.update_refs = true;
        break;
    case 'n':
        settings.show_filename = true;
        break;
    case 'q':
        settings.quiet = true;
        break;
    case 'R':
        settings.recursive = true;
        break;
    case KEEP_FORMAT_OPTION:
        settings.keep_format = true;
        break;
    case RECOVER_OPTION:
        settings.recover = true;
        break;
    case CHECK_OPTION:
        take_checks(gathered, value);
        break;
    case GRAPHICS_PATH_OPTION:
        settings.graphics_paths.emplace_back(value);
        break;
    case DRY_RUN_OPTION:
        settings.dry_run = true;
        break;
    case REPIN_OPTION:
        // The last value counts, but bad_repin stays set once a value failed: --repin foo --repin
        // stale is still refused.
        settings.repin = parse_repin(value);
        bad_repin = bad_repin || !settings.repin;
        break;
    case EXCLUDE_OPTION:
        settings.exclude_patterns.push_back(value);
        // Set apart from the pattern list, so that the run counts as excluding even when a pattern
        // file turns out to hold no patterns.
        settings.excluding = true;
        break;
    case EXCLUDE_FROM_OPTION:
        settings.exclude_files.push_back(value);
        settings.excluding = true;
        break;
    case BASELINE_OPTION:
        take_first(settings.baseline, value);
        break;
    case WRITE_BASELINE_OPTION:
        take_first(settings.write_baseline, value);
        break;
    case TARGETS_FROM_OPTION:
        take_first(settings.targets_from, value);
        break;
    case CITED_BY_OPTION:
        ask(Query::CITED_BY);
        // The object is kept for every --cited-by, in order: repeating the option asks about
        // several objects in one query.
        settings.query_objects.push_back(value);
        break;
    case CHAINS_OPTION:
        settings.chains = true;
        break;
    case CLOSURE_OPTION:
        ask(Query::CLOSURE);
        settings.query_objects.push_back(value);
        break;
    case GRAPH_OPTION:
        ask(Query::GRAPH);
        break;
    case ORPHANS_OPTION:
        ask(Query::ORPHANS);
        break;
    default:
        // Whatever has no case above goes to the shared reporting options, together with the
        // formats this tool accepts. dot is among them for --graph; check_query refuses it
        // elsewhere.
        take_report_option(settings.report, option, value,
                           {Format::TEXT, Format::GNU, Format::GITHUB, Format::JSON, Format::SARIF,
                            Format::DOT, Format::HTML});
        break;
    }
}

} // namespace

// Builds the settings in two stages: the option loop fills them, then the checks below judge them
// as a whole. A set exit_status means the run must not go on, and the settings may then be
// incomplete.
CommandLine<CheckerSettings> parse_command_line(int argc, char** argv) {
    CommandLine<CheckerSettings> line;
    const ToolFrame tool{TOOL_NAME, TOOL_VERSION, usage};
    Gathered gathered;
    bool bad_repin = false;
    auto take = [&](int option, const char* value) {
        take_option(line.settings, gathered, option, value, bad_repin);
    };
    // A colon marks a letter that takes a value, as in getopt. take_option has no case for j, h
    // and ?: this call is given settings.jobs for the first and, through `tool`, the usage text.
    line.exit_status = take_options_with_jobs(argc, argv, tool, "s:t:cuFfvej:ld:Lm:nqRh?", take,
                                              line.operands, line.settings.jobs, long_options);
    if (!line.exit_status)
        line.exit_status = check_report_options(tool, line.settings.report);
    if (!line.exit_status) {
        // Runs before check_query, which relies on --dry-run and --repin having been refused here
        // when update_refs is off.
        if (std::string why = conflict(line.settings, bad_repin); !why.empty()) {
            print_error(TOOL_NAME, "%s\n", why.c_str());
            line.exit_status = 2;
        }
    }
    if (!line.exit_status)
        line.exit_status = check_query(line.settings, gathered.queries);
    // Only the first unknown name is reported, even when several --check options held one.
    if (!line.exit_status && gathered.bad_check) {
        print_error(TOOL_NAME, "Unknown kind of check: %s\n", gathered.bad_check->c_str());
        line.exit_status = 2;
    }
    // Replaces the default rather than adding to it, so --check graphics alone leaves the
    // references unchecked. It must come before the test below, which would otherwise judge the
    // default instead of the kinds asked for.
    if (gathered.checks)
        line.settings.checks = *gathered.checks;
    // Updates act on the module references: they must be checked.
    if (!line.exit_status && line.settings.update_refs &&
        !line.settings.checks_kind(CHECK_REFERENCES)) {
        print_error(TOOL_NAME, "-u and -m update references: --check must include references.\n");
        line.exit_status = 2;
    }
    // The json, sarif, dot and html reports own standard output: -v has no lines to add there.
    Format format = line.settings.report.format;
    // Quietly overrides -v instead of refusing it, wherever the option stood on the command line.
    if (format == Format::JSON || format == Format::SARIF || format == Format::DOT ||
        format == Format::HTML)
        line.settings.verbose = false;
    // -m says what references are changed into and -s which object they point to now, so -m alone
    // would leave nothing to recode from.
    if (!line.exit_status && line.settings.recode_object && !line.settings.source_object) {
        print_error(TOOL_NAME, "Source object must be specified with -s to be moved with -m.\n");
        line.exit_status = 2;
    }
    // Reading waits until all the options are accepted, so a usage error is reported without
    // opening a file. The patterns are added after those of --exclude, file by file in the order
    // given, and the first file that cannot be read ends the loop and the run.
    for (const std::string& path : line.settings.exclude_files) {
        if (line.exit_status)
            break;
        if (Result read = read_patterns(path, line.settings.exclude_patterns); !read) {
            print_error(TOOL_NAME, "Could not read %s: %s\n", path.c_str(), read.reason().c_str());
            line.exit_status = 2;
        }
    }
    return line;
}

} // namespace pellux::linkaudit
