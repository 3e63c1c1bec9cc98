#include "command_line.hpp"

#include "frame.hpp"

#include <cstdio>

namespace pellux::linkaudit {
namespace {

const char* const tool_version = "1.2.1";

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
        "  -L             Input is a list of data module filenames.",
        "  -l             List invalid references.",
        "  -m <object>    Change refs to <source> into refs to <object>.",
        "  -n             Include filename in list of invalid references.",
        "  -q             Do not show an error on invalid references.",
        "  -s <source>    Use only <source> as source.",
        "  -t <target>    Only check references in <target>.",
        "  -u             Update address items of references.",
        "  -v             Verbose output.",
        "  --keep-format  With -u or -m, write only the changed elements anew.",
        "  --version      Show version information.",
    });
}

// --version returns 0, as in the shared table; --keep-format returns this.
constexpr int keep_format_option = 1;

const struct option long_options[] = {
    {"version", no_argument, nullptr, 0},
    {"keep-format", no_argument, nullptr, keep_format_option},
    {nullptr, 0, nullptr, 0},
};

// The first value given for a file-name option counts; later ones are ignored.
void take_first(std::optional<std::string>& setting, const char* value) {
    if (!setting)
        setting = value;
}

} // namespace

std::optional<int> parse_command_line(int argc, char** argv, CheckerSettings& settings,
                                      int& first_operand) {
    reset_option_parser();
    int option;
    while ((option = getopt_long(argc, argv, "s:t:cuFfveld:Lm:nqh?", long_options, nullptr)) !=
           -1) {
        switch (option) {
        case 's':
            take_first(settings.source_object, optarg);
            break;
        case 't':
            take_first(settings.target_object, optarg);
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
            take_first(settings.directory, optarg);
            break;
        case 'L':
            settings.list_input = true;
            break;
        case 'm':
            take_first(settings.recode_object, optarg);
            settings.update_refs = true;
            break;
        case 'n':
            settings.show_filename = true;
            break;
        case 'q':
            settings.quiet = true;
            break;
        case keep_format_option:
            settings.keep_format = true;
            break;
        case 0:
            show_version(tool_name, tool_version);
            std::fflush(stdout);
            return 0;
        case 'h':
        case '?':
            usage();
            std::fflush(stdout);
            return 0;
        default:
            break;
        }
    }
    first_operand = optind;
    if (settings.recode_object && !settings.source_object) {
        print_error(tool_name, "Source object must be specified with -s to be moved with -m.\n");
        return 2;
    }
    return std::nullopt;
}

} // namespace pellux::linkaudit
