// pellux-inventory: lists the CSDB objects among its operands, one tab-separated row each.
#pragma once

namespace pellux::inventory {

// The name in front of this tool's error messages.
inline constexpr const char* TOOL_NAME = "pellux-inventory";

// Runs pellux-inventory with the given command line; returns the exit status: 0; 1 when
// one kind has more objects than a list holds (nothing is printed on standard output then);
// 2 after an unknown option.
int inventory_main(int argc, char** argv);

} // namespace pellux::inventory
