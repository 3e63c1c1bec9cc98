// The object lister's options and the settings they make.
#pragma once

#include "core/run/frame.hpp"
#include "core/run/report_options.hpp"
#include "inventory/columns.hpp"
#include "inventory/discovery.hpp"

#include <optional>
#include <string>

namespace pellux::inventory {

// Kind bits of `object_kinds`; also the order in which the lists are printed.
inline constexpr unsigned LIST_DMS = 1;
inline constexpr unsigned LIST_PMS = 2;
inline constexpr unsigned LIST_COMMENTS = 4;
inline constexpr unsigned LIST_IMFS = 8;
inline constexpr unsigned LIST_ALL = LIST_DMS | LIST_PMS | LIST_COMMENTS | LIST_IMFS;

// What one run lists and how.
struct InventorySettings {
    unsigned columns = SHOW_FILENAME;
    unsigned object_kinds = 0; // none named means all four
    bool show_header = false;
    bool official_only = false;
    bool latest_only = false;
    bool replace_control_chars = true;
    DiscoveryOptions discovery; // -R, -w, --max-objects
    // The --max-objects value that is no whole number, if any: a usage error.
    std::optional<std::string> bad_max_objects;
    unsigned jobs = 1;    // -j: workers
    ReportOptions report; // --format (text or json), --strict
};

// The settings and operands of argv, or the status the run ends with at once: 0 after the
// usage (-h, -?, --help) or the version banner (--version), 2 after an unknown option or a
// value of -j that is no number of jobs or of --max-objects that is no number of objects.
CommandLine<InventorySettings> parse_command_line(int argc, char** argv);

} // namespace pellux::inventory
