// The lines of the checker's run that every format shows (with -v, and libxml2's messages),
// and its messages about writing.
#pragma once

#include "linkaudit/findings.hpp"
#include "linkaudit/renderer.hpp"
#include "linkaudit/settings.hpp"

#include <string>

namespace pellux::linkaudit {

// "Registering <path>..." on standard output (the caller asks only with -v).
void print_registering(const std::string& path);

// The lines of one target: libxml2's messages on the -m object, then for a checked target
// "Checking refs in <path>..." (-v), each update and recoding (-v) and, among them, each
// invalid reference that the baseline does not hold as `renderer` shows it there.
void print_target_report(const TargetReport& report, const CheckerSettings& settings,
                         Renderer& renderer);

// "Could not write <path>: <reason>" on standard error, after the lines before it.
void print_write_failure(const std::string& path, const std::string& reason);

// "<tool>: WARNING: <path>: <warning>" on standard error, after the lines before it.
void print_write_warning(const std::string& path, const std::string& warning);

} // namespace pellux::linkaudit
