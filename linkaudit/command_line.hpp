// The checker's command line: options into settings, usage and version.
#pragma once

#include "linkaudit/settings.hpp"

#include <optional>

namespace pellux::linkaudit {

// Takes the options of argv into `settings` (which the caller starts from defaults) and sets
// `first_operand` to the index of the first operand. Returns the exit status when the run
// ends here (usage, version: 0; -m without -s: 2), nullopt when the work should start.
std::optional<int> parse_command_line(int argc, char** argv, CheckerSettings& settings,
                                      int& first_operand);

} // namespace pellux::linkaudit
