#include "core/frame.hpp"

#include <libxml/parser.h>

#include <cstdio>

namespace pellux {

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
    std::fprintf(stderr, "%s: ERROR: ", tool);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

bool frame_option(int option, void (*usage)(), const char* tool, const char* version) {
    switch (option) {
    case 0:
        show_version(tool, version);
        break;
    case 'h':
    case '?':
        usage();
        break;
    default:
        return false;
    }
    std::fflush(stdout);
    return true;
}

const struct option version_long_options[] = {
    {"version", no_argument, nullptr, 0},
    {nullptr, 0, nullptr, 0},
};

void reset_option_parser() {
    // Zero (rather than one) makes glibc's getopt re-initialise its internal state as well.
    optind = 0;
    opterr = 1;
}

} // namespace pellux
