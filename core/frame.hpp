// The command-line frame the three tools share: usage and version output, the error form,
// the long-option table and the option parser reset.
#pragma once

#include <getopt.h>

#include <cstdarg>
#include <initializer_list>
#include <string>

namespace pellux {

// Prints each line followed by a newline on standard output.
void show_usage(std::initializer_list<const char*> lines);

// Prints "<tool> (pellux-tools) <version>" and "Using libxml <version>" on standard output.
void show_version(const char* tool, const char* version);

// Prints "<tool>: ERROR: " and the formatted text on standard error (the text carries its
// own line end), as one message.
void print_error(const char* tool, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The text print_error would print.
std::string error_text(const char* tool, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// printf into a std::string, of any length.
std::string format_text(const char* format, va_list args);

// The long-option table of the tools: `version`, returning 0, and `jobs=N`, returning 'j'
// (as -j N does).
extern const struct option version_long_options[];

// The number of CPUs this process may run on (at least 1): the default number of jobs.
unsigned available_cpus();

// Reads the value of -j/--jobs: a whole number from 1 up. False when `text` is none.
bool parse_jobs(const char* text, unsigned& jobs);

// Makes getopt start afresh, so a tool's main can run more than once in one process.
void reset_option_parser();

} // namespace pellux
