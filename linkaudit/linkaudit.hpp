// pellux-linkaudit: checks that the references of CSDB objects point at registered objects.
#pragma once

namespace pellux::linkaudit {

// The name in front of this tool's error messages and in its version banner.
inline constexpr const char* TOOL_NAME = "pellux-linkaudit";
inline constexpr const char* TOOL_VERSION = "1.2.1";

// Runs pellux-linkaudit with the given command line; returns the exit status (0; 1 when -F
// met an invalid reference; 2 for an unknown option, a missing option value, -m without -s
// or a missing -d directory; 3 when a target could not be written back).
int linkaudit_main(int argc, char** argv);

} // namespace pellux::linkaudit
