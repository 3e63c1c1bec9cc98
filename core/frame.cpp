#include "core/frame.hpp"

#include "core/progress.hpp"

#include <libxml/parser.h>

#include <cstdio>

namespace pellux {

const char* const suite_version = PELLUX_SUITE_VERSION;

namespace {

// What getopt_long returns for --version: no option letter.
constexpr int VERSION_OPTION = 0x100;

// Makes getopt start afresh, so a tool's main can run more than once in one process. Zero
// (rather than one) makes glibc's getopt re-initialise its internal state as well.
void reset_option_parser(bool report_errors) {
    optind = 0;
    opterr = report_errors ? 1 : 0;
}

// Flushes the usage or the banner just printed and gives the status the run ends with.
int ended(int status) {
    std::fflush(stdout);
    return status;
}

} // namespace

std::optional<int> take_options(int argc, char** argv, const ToolFrame& tool,
                                const char* short_options,
                                const std::function<void(int option, const char* value)>& take,
                                std::vector<std::string>& operands,
                                std::span<const struct option> long_options) {
    std::vector<struct option> table = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, VERSION_OPTION},
    };
    table.insert(table.end(), long_options.begin(), long_options.end());
    table.push_back({nullptr, 0, nullptr, 0});
    // getopt answers both -? and a usage error with '?'. Without '?' in the option string
    // -? is an unknown option too, but getopt then sets optopt to '?' for it and to the
    // offending letter (or, for a long option, 0 or its value) for everything else. So the
    // options are taken with the parser silent, and only on a usage error taken again with its
    // messages on, up to that error, so that the message is the parser's own.
    std::string letters;
    for (const char* c = short_options; *c != '\0'; ++c) {
        if (*c != '?')
            letters += *c;
    }
    reset_option_parser(false);
    int option;
    while ((option = getopt_long(argc, argv, letters.c_str(), table.data(), nullptr)) != -1) {
        if (option == 'h' || (option == '?' && optopt == '?')) {
            tool.usage();
            return ended(0);
        }
        if (option == VERSION_OPTION) {
            show_version(tool.name, tool.version);
            return ended(0);
        }
        if (option == '?') {
            reset_option_parser(true);
            int again;
            do
                again = getopt_long(argc, argv, letters.c_str(), table.data(), nullptr);
            while (again != '?' && again != -1);
            tool.usage();
            return ended(USAGE_ERROR);
        }
        take(option, optarg);
    }
    operands.assign(argv + optind, argv + argc);
    return std::nullopt;
}

void show_usage(std::initializer_list<const char*> lines) {
    for (const char* line : lines) {
        std::fputs(line, stdout);
        std::fputc('\n', stdout);
    }
}

void show_version(const char* tool, const char* version) {
    std::printf("%s (pellux-tools) %s\n", tool, version);
    std::printf("Using libxml %s\n", xmlParserVersion);
}

void print_error(const char* tool, const char* format, ...) {
    erase_progress();
    std::fprintf(stderr, "%s: ERROR: ", tool);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

} // namespace pellux
