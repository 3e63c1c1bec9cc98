#include "core/frame.hpp"

#include "core/output.hpp"

#include <libxml/parser.h>
#include <sched.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace pellux {

void show_usage(std::initializer_list<const char*> lines) {
    for (const char* line : lines) {
        print_out(line);
        print_out("\n");
    }
}

void show_version(const char* tool, const char* version) {
    print_out(std::string(tool) + " (pellux-tools) " + version + "\n");
    print_out(std::string("Using libxml ") + xmlParserVersion + "\n");
}

std::string format_text(const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<size_t>(length));
    }
    va_end(again);
    return text;
}

std::string error_text(const char* tool, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = std::string(tool) + ": ERROR: " + format_text(format, args);
    va_end(args);
    return text;
}

void print_error(const char* tool, const char* format, ...) {
    va_list args;
    va_start(args, format);
    print_err(std::string(tool) + ": ERROR: " + format_text(format, args));
    va_end(args);
}

const struct option version_long_options[] = {
    {"version", no_argument, nullptr, 0},
    {"jobs", required_argument, nullptr, 'j'},
    {nullptr, 0, nullptr, 0},
};

unsigned available_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    int count = CPU_COUNT(&set);
    return count > 0 ? static_cast<unsigned>(count) : 1;
}

bool parse_jobs(const char* text, unsigned& jobs) {
    if (text == nullptr || *text < '0' || *text > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    unsigned long value = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || value == 0 || value > 1024)
        return false;
    jobs = static_cast<unsigned>(value);
    return true;
}

void reset_option_parser() {
    // Zero (rather than one) makes glibc's getopt re-initialise its internal state as well.
    optind = 0;
    opterr = 1;
}

} // namespace pellux
