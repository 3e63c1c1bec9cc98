// The order of a checker run: the source phase, then the target phase.
#pragma once

#include "linkaudit/settings.hpp"

#include <string>
#include <vector>

namespace pellux::linkaudit {

// Registers the sources and checks the targets that `settings` and `operands` name.
// Returns the exit status: 0, 1 when -F met an invalid reference, 2 when the -d directory
// cannot be opened, 3 when a target could not be written back.
int run_checker(const CheckerSettings& settings, const std::vector<std::string>& operands);

} // namespace pellux::linkaudit
