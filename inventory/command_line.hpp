// The object lister's options and the settings they make.
#pragma once

#include "inventory/columns.hpp"
#include "inventory/discovery.hpp"

namespace pellux::inventory {

// Kind bits of `object_kinds`; also the order in which the lists are printed.
inline constexpr unsigned LIST_DMS = 1;
inline constexpr unsigned LIST_PMS = 2;
inline constexpr unsigned LIST_COMMENTS = 4;
inline constexpr unsigned LIST_IMFS = 8;
inline constexpr unsigned LIST_ALL = LIST_DMS | LIST_PMS | LIST_COMMENTS | LIST_IMFS;

// What one run lists and how; made afresh by parse_command_line.
struct InventorySettings {
    unsigned columns = SHOW_FILENAME;
    unsigned object_kinds = 0; // none named means all four
    bool show_header = false;
    bool official_only = false;
    bool latest_only = false;
    bool replace_control_chars = true;
    DiscoveryOptions discovery; // -R, -w
};

// Reads the options of argv into `settings` (fresh ones each call) with getopt, leaving
// optind at the first operand. Returns false when the usage text was printed (-h, -?, an
// unknown option): the run then ends with status 0.
bool parse_command_line(int argc, char** argv, InventorySettings& settings);

} // namespace pellux::inventory
