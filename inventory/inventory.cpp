#include "inventory.hpp"

#include "command_line.hpp"
#include "rows.hpp"
#include "selection.hpp"
#include "standard_output.hpp"

#include <libxml/parser.h>
#include <unistd.h>

#include <cstdio>

namespace pellux {
namespace {

bool discover(ObjectLists& lists, int argc, char** argv, const DiscoveryOptions& options) {
    if (optind >= argc)
        return walk_directory(lists, ".", options);
    for (int i = optind; i < argc; ++i) {
        if (!discover_operand(lists, argv[i], options))
            return false;
    }
    return true;
}

// Official issues only (-I), then or else the latest issue of each object (-l). Comments
// are never filtered.
void select_objects(ObjectLists& lists, const InventorySettings& settings) {
    if (settings.official_only) {
        lists.dms = official_paths(std::move(lists.dms), ObjectKind::data_module);
        lists.pms = official_paths(std::move(lists.pms), ObjectKind::pub_module);
        lists.imfs = official_paths(std::move(lists.imfs), ObjectKind::icn_metadata);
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
    InventorySettings settings;
    if (!parse_command_line(argc, argv, settings)) {
        flush_standard_output();
        return 0;
    }
    if (settings.columns == 0)
        return 0;

    ObjectLists lists;
    // A full list ends the run before anything reaches standard output.
    if (!discover(lists, argc, argv, settings.discovery))
        return 1;
    // Comments stay in the order they were found.
    sort_paths(lists.dms);
    sort_paths(lists.pms);
    sort_paths(lists.imfs);
    select_objects(lists, settings);
    print_listing(lists, settings);
    flush_standard_output();
    xmlCleanupParser();
    return 0;
}

} // namespace
} // namespace pellux

int inventory_main(int argc, char** argv) {
    pellux::hold_closed_standard_streams();
    int status = pellux::run_inventory(argc, argv);
    return pellux::finish_standard_output("pellux-inventory", status);
}
