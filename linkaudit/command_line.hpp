// The checker's command line: options into settings, usage and version.
#pragma once

#include "core/run/frame.hpp"
#include "linkaudit/settings.hpp"

namespace pellux::linkaudit {

// The settings and operands of argv, or the status the run ends with at once: 0 after the
// usage (-h, -?, --help) or the version banner (--version), 2 after an unknown option, a
// missing option value, a value of -j that is no number of jobs, or -m without -s.
CommandLine<CheckerSettings> parse_command_line(int argc, char** argv);

} // namespace pellux::linkaudit
