// Finding the object files among the operands and inside directories, and filing them by
// kind into the four object lists.
#pragma once

#include "core/base/result.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellux::inventory {

// The most objects of one kind a run lists unless --max-objects says otherwise; one more
// ends the run with status 1.
inline constexpr size_t MAX_OBJECTS = 10240;

// The four kinds the lister knows, in the order their lists are printed.
enum class ObjectKind { DATA_MODULE, PUB_MODULE, COMMENT, ICN_METADATA };

// The four discovery lists, each holding paths exactly as they were found.
struct ObjectLists {
    std::vector<std::string> dms;
    std::vector<std::string> pms;
    std::vector<std::string> comments;
    std::vector<std::string> imfs;
    // The operands that could not be read, with the reason (strerror's words), in order.
    std::vector<std::pair<std::string, std::string>> unreadable;

    // The list of `kind`; it belongs to this object.
    std::vector<std::string>& of(ObjectKind kind);
};

struct DiscoveryOptions {
    bool recursive = false;           // -R: descend into subdirectories
    bool writable_only = false;       // -w: skip every path that is not writable
    size_t max_objects = MAX_OBJECTS; // --max-objects: of each kind; 0 for no limit
};

// Name tests on a bare file name: the kind's prefixes (letter case significant) and a
// ".XML" ending in any letter case. False for anything else.
bool is_dm_file(std::string_view name);
bool is_pm_file(std::string_view name);
bool is_comment_file(std::string_view name);
bool is_imf_file(std::string_view name);

// The kind of the first name test that `name` passes, in the order data module,
// publication module, comment, ICN metadata file; nullopt when it passes none.
std::optional<ObjectKind> object_kind(std::string_view name);

// Files one operand: an object file name goes to its list as typed, a directory is walked,
// anything else is passed over silently; an operand that cannot be read is noted in
// `lists.unreadable` (the run names it under --strict). Fails when a list was
// already full (options.max_objects), the reason being the message that says so ("Maximum
// data modules reached (10240)."): the run must end with status 1.
Result discover_operand(ObjectLists& lists, const std::string& operand,
                        const DiscoveryOptions& options);

// Appends the object files of `directory` (and, with `recursive`, of its subdirectories,
// depth first) to the lists, in the order the directory yields its entries. Symbolic links
// are followed, but a directory already being walked (met again through a link) is not
// entered again. A directory that cannot be opened adds nothing. Fails as discover_operand
// does when a list was already full.
Result walk_directory(ObjectLists& lists, const std::string& directory,
                      const DiscoveryOptions& options);

} // namespace pellux::inventory
