// The checker's text renderer: turns what registering and checking found into the tool's
// lines on standard output and standard error.
#pragma once

#include "linkaudit/findings.hpp"
#include "linkaudit/settings.hpp"

#include <string>

namespace pellux::linkaudit {

// "Registering <path>..." on standard output (the caller asks only with -v).
void print_registering(const std::string& path);

// The lines of one target: libxml2's messages on the -m object, then for a checked target
// "Checking refs in <path>..." (-v), each update and recoding (-v) and each invalid
// reference in the form the list mode asks for.
void print_target_report(const TargetReport& report, const CheckerSettings& settings);

// "Could not write <path>: <reason>" on standard error, after the lines before it.
void print_write_failure(const std::string& path, const std::string& reason);

// "<tool>: WARNING: <path>: <warning>" on standard error, after the lines before it.
void print_write_warning(const std::string& path, const std::string& warning);

} // namespace pellux::linkaudit
