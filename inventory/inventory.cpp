#include "inventory/inventory.hpp"

#include "core/frame.hpp"
#include "inventory/command_line.hpp"
#include "inventory/rows.hpp"
#include "inventory/selection.hpp"

#include <libxml/parser.h>

#include <cstdio>

namespace pellux::inventory {
namespace {

Result discover(ObjectLists& lists, const std::vector<std::string>& operands,
                const DiscoveryOptions& options) {
    if (operands.empty())
        return walk_directory(lists, ".", options);
    for (const std::string& operand : operands) {
        if (Result filed = discover_operand(lists, operand, options); !filed)
            return filed;
    }
    return {};
}

// Official issues only (-I), then or else the latest issue of each object (-l). Comments
// are never filtered.
void select_objects(ObjectLists& lists, const InventorySettings& settings) {
    if (settings.official_only) {
        lists.dms = official_paths(std::move(lists.dms), ObjectKind::DATA_MODULE);
        lists.pms = official_paths(std::move(lists.pms), ObjectKind::PUB_MODULE);
        lists.imfs = official_paths(std::move(lists.imfs), ObjectKind::ICN_METADATA);
    }
    if (settings.latest_only) {
        lists.dms = keep_latest(std::move(lists.dms));
        lists.pms = keep_latest(std::move(lists.pms));
        lists.imfs = keep_latest(std::move(lists.imfs));
    }
}

void print_listing(const ObjectLists& lists, const InventorySettings& settings) {
    if (settings.show_header)
        print_header(settings.columns);
    if (settings.object_kinds & LIST_DMS)
        print_dm_rows(lists.dms, settings.columns, settings.replace_control_chars);
    if (settings.object_kinds & LIST_PMS)
        print_pm_rows(lists.pms, settings.columns, settings.replace_control_chars);
    if (settings.object_kinds & LIST_COMMENTS)
        print_comment_rows(lists.comments, settings.columns);
    if (settings.object_kinds & LIST_IMFS)
        print_imf_rows(lists.imfs, settings.columns);
}

int run_inventory(int argc, char** argv) {
    CommandLine<InventorySettings> line = parse_command_line(argc, argv);
    if (line.exit_status)
        return *line.exit_status;
    const InventorySettings& settings = line.settings;
    if (settings.columns == 0)
        return 0;

    ObjectLists lists;
    // A full list ends the run before anything reaches standard output.
    if (Result discovered = discover(lists, line.operands, settings.discovery); !discovered) {
        print_error(TOOL_NAME, "%s\n", discovered.reason().c_str());
        return 1;
    }
    // Comments stay in the order they were found.
    sort_paths(lists.dms);
    sort_paths(lists.pms);
    sort_paths(lists.imfs);
    select_objects(lists, settings);
    print_listing(lists, settings);
    xmlCleanupParser();
    return 0;
}

} // namespace

int inventory_main(int argc, char** argv) {
    return run_with_checked_output(TOOL_NAME, run_inventory, argc, argv);
}

} // namespace pellux::inventory
