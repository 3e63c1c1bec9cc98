/*
 * Turns the lister's argument vector into settings, operands and, where the run must end early, an
 * exit status. The shared option loop hands each option to take_option, which changes the settings
 * in place and passes the ones it does not know to the report options. A bad object count does not
 * stop that loop: parse_count keeps the text in the settings and parse_command_line reports it
 * afterwards. The checks after the loop run in order, and each is skipped once a status is set, so
 * one run reports the first failure among them.
 */
#include "inventory/command_line.hpp"

#include "core/run/frame.hpp"
#include "inventory/inventory.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace pellux::inventory {
namespace {

void usage() {
    show_usage({
        "Usage: pellux-inventory [-acfHhilorRTt]",
        "",
        "Options:",
        "  -l      Show only latest issue/inwork version",
        "  -I      Show only official issues",
        "  -f      Do not show filename",
        "  -c      Show data module code",
        "  -n      Show issue info",
        "  -L      Show language info",
        "  -t      Show tech and info name columns",
        "  -T      Show single title column",
        "  -i      Include issue date column",
        "  -r      Include responsible partner company column",
        "  -o      Include originator column",
        "  -a      Include applicability column",
        "  -H      Show headers on columns",
        "  -j <n>  Use <n> workers (default: one per CPU)",
        "  -w      Show only writable data module files",
        "  -R      Recursively search directories",
        "  -p      Print control characters",
        "  -D      List data modules",
        "  -P      List pub modules",
        "  -C      List comments",
        "  -M      List ICN metadata files",
        "  -h      Show this help message",
        "  --format <f>  List as text or json (one JSON object per row)",
        "  --strict  Exit with status 1 after an object that gets no row",
        "  --no-progress  Show no progress line on a terminal",
        "  --max-objects <n>  List at most <n> objects of each kind (0: no limit)",
    });
}

// What getopt_long returns for --max-objects: no option letter, nor a value of the frame's.
constexpr int MAX_OBJECTS_OPTION = 0x101;

// A whole number from 0 up; 0 with the value kept in `bad` for anything else (the first
// such value is the one reported).
size_t parse_count(const char* value, std::optional<std::string>& bad) {
    // A null value is read as an empty string, which fails the digit test below and is rejected
    // like other bad input.
    const char* text = value != nullptr ? value : "";
    char* end = nullptr;
    // strtoull signals overflow only through errno and never clears it, so a leftover value would
    // make a good number look bad.
    errno = 0;
    // The first character must be a digit because strtoull itself accepts leading blanks and a
    // sign, and would turn "-1" into a huge count. For such input it is not called and `end` stays
    // null, which the next test rejects.
    unsigned long long count = *text >= '0' && *text <= '9' ? std::strtoull(text, &end, 10) : 0;
    // "12x" stops with `end` at the x and fails here. The comparison with SIZE_MAX matters where
    // size_t is narrower than unsigned long long.
    if (end == nullptr || *end != '\0' || errno != 0 || count > SIZE_MAX) {
        // An empty value is kept as a pair of quotes, so that the message still shows something
        // after its colon.
        if (!bad)
            bad = *text != '\0' ? text : "\"\"";
        return 0;
    }
    return static_cast<size_t>(count);
}

// Column options act in command-line order: -A then -f drops the file name again, -f then -A
// brings it back.
void take_option(InventorySettings& settings, int option, const char* value) {
    switch (option) {
    case 'f':
        settings.columns &= ~SHOW_FILENAME;
        break;
    case 'c':
        settings.columns |= SHOW_CODE;
        break;
    case 'n':
        settings.columns |= SHOW_ISSUE;
        break;
    case 'L':
        settings.columns |= SHOW_LANG;
        break;
    case 'i':
        settings.columns |= SHOW_DATE;
        break;
    case 't':
        settings.columns |= SHOW_TECH_NAME | SHOW_INFO_NAME;
        break;
    case 'T':
        settings.columns |= SHOW_TITLE;
        break;
    case 'r':
        settings.columns |= SHOW_RPC;
        break;
    case 'o':
        settings.columns |= SHOW_ORIG;
        break;
    case 'a':
        settings.columns |= SHOW_APPLIC;
        break;
    case 'A':
        // The bits are added, not assigned, so an earlier -T survives: 0x040 | 0x7BF is 0x7FF, and
        // the header then has the single title in place of the two names.
        settings.columns |= SHOW_ALL_BUT_TITLE;
        break;
    case 'H':
        settings.show_header = true;
        break;
    case 'l':
        settings.latest_only = true;
        break;
    case 'I':
        settings.official_only = true;
        break;
    case 'w':
        settings.discovery.writable_only = true;
        break;
    case 'R':
        settings.discovery.recursive = true;
        break;
    case 'p':
        settings.replace_control_chars = false;
        break;
    case 'D':
        // Kinds add up, so -D -P gives 1 | 2 = 3 and lists both.
        settings.object_kinds |= LIST_DMS;
        break;
    case 'P':
        settings.object_kinds |= LIST_PMS;
        break;
    case 'C':
        settings.object_kinds |= LIST_COMMENTS;
        break;
    case 'M':
        settings.object_kinds |= LIST_IMFS;
        break;
    case MAX_OBJECTS_OPTION:
        // With several good values the last one counts, but a bad one is not forgotten: "x"
        // followed by 5 sets the limit to 5 and still ends in a usage error.
        settings.discovery.max_objects = parse_count(value, settings.bad_max_objects);
        break;
    default:
        take_report_option(settings.report, option, value, {Format::TEXT, Format::JSON});
        break;
    }
}

} // namespace

CommandLine<InventorySettings> parse_command_line(int argc, char** argv) {
    CommandLine<InventorySettings> line;
    // The lister has no version of its own: its banner gives the suite's.
    const ToolFrame tool{TOOL_NAME, suite_version, usage};
    auto take = [&](int option, const char* value) { take_option(line.settings, option, value); };
    static const std::vector<struct option> long_options = [] {
        std::vector<struct option> table =
            report_long_options({FORMAT_OPTION, STRICT_OPTION, NO_PROGRESS_OPTION});
        table.push_back({"max-objects", required_argument, nullptr, MAX_OBJECTS_OPTION});
        return table;
    }();
    line.exit_status = take_options_with_jobs(argc, argv, tool, "fclItTiroaAHj:wRnLpDPCMh?", take,
                                              line.operands, line.settings.jobs, long_options);
    if (!line.exit_status)
        line.exit_status = check_report_options(tool, line.settings.report);
    if (!line.exit_status && line.settings.bad_max_objects) {
        print_error(TOOL_NAME, "Invalid number of objects: %s\n",
                    line.settings.bad_max_objects->c_str());
        line.exit_status = USAGE_ERROR;
    }
    // Filling in the default has to wait until all options are read; were LIST_ALL the starting
    // value, -D could only add to it and would narrow nothing.
    if (line.settings.object_kinds == 0)
        line.settings.object_kinds = LIST_ALL;
    return line;
}

} // namespace pellux::inventory
