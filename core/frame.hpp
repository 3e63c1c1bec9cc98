// The command-line frame the three tools share: usage and version output, the error form,
// the long-option table and the option parser reset.
#pragma once

#include <getopt.h>

#include <cstdarg>
#include <initializer_list>

namespace pellux {

// Prints each line followed by a newline on standard output.
void show_usage(std::initializer_list<const char*> lines);

// Prints "<tool> (pellux-tools) <version>" and "Using libxml <version>" on standard output.
void show_version(const char* tool, const char* version);

// Prints "<tool>: ERROR: " and the formatted text on standard error (the text carries its
// own line end).
void print_error(const char* tool, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The long-option table of the tools that take one: `version` alone, returning 0.
extern const struct option version_long_options[];

// The frame's own options in a tool's option loop: 'h' and '?' (getopt's answer to an
// unknown option too) print the usage through `usage`; 0 (getopt_long's answer to --version)
// prints the version banner of `tool` and `version`. Returns true, standard output flushed,
// when `option` was one of them: the run then ends with status 0.
bool frame_option(int option, void (*usage)(), const char* tool, const char* version);

// Makes getopt start afresh, so a tool's main can run more than once in one process.
void reset_option_parser();

} // namespace pellux
