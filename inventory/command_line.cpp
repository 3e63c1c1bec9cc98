#include "inventory/command_line.hpp"

#include "core/frame.hpp"
#include "inventory/inventory.hpp"

#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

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
    });
}

} // namespace

namespace {

// The tool has no long options but --jobs: it is turned into -j before the options are read,
// so that every other word reaches getopt (and its messages) as before. Words after "--" are
// operands and stay as they are. The rewritten words live until the next call.
void shorten_jobs_option(int argc, char** argv) {
    static std::vector<std::string> words;
    words.clear();
    words.reserve(static_cast<size_t>(argc));
    for (int i = 1; i < argc; ++i) {
        std::string_view word = argv[i];
        if (word == "--")
            break;
        if (word == "--jobs")
            words.emplace_back("-j");
        else if (word.substr(0, 7) == "--jobs=")
            words.emplace_back("-j" + std::string(word.substr(7)));
        else
            continue;
        argv[i] = words.back().data();
    }
}

} // namespace

bool parse_command_line(int argc, char** argv, InventorySettings& settings) {
    settings = InventorySettings();
    settings.jobs = available_cpus();
    reset_option_parser();
    int option;
    // Column options act in command-line order: -A then -f drops the file name again, -f
    // then -A brings it back.
    shorten_jobs_option(argc, argv);
    while ((option = getopt(argc, argv, "fclItTiroaAHj:wRnLpDPCMh?")) != -1) {
        switch (option) {
        case 'j':
            if (!parse_jobs(optarg, settings.jobs)) {
                print_error(TOOL_NAME, "Invalid number of jobs: %s\n", optarg);
                settings.exit_status = 2;
                return false;
            }
            break;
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
        default: // 'h', '?' and whatever getopt has already reported as unknown
            usage();
            return false;
        }
    }
    if (settings.object_kinds == 0)
        settings.object_kinds = LIST_ALL;
    return true;
}

} // namespace pellux::inventory
