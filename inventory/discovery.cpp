#include "inventory/discovery.hpp"

#include "core/file_system.hpp"
#include "core/frame.hpp"
#include "core/objects.hpp"
#include "inventory/inventory.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace pellux::inventory {

std::vector<std::string>& ObjectLists::of(ObjectKind kind) {
    switch (kind) {
    case ObjectKind::DATA_MODULE:
        return dms;
    case ObjectKind::PUB_MODULE:
        return pms;
    case ObjectKind::COMMENT:
        return comments;
    case ObjectKind::ICN_METADATA:
        break;
    }
    return imfs;
}

bool is_dm_file(std::string_view name) {
    return has_object_name(name, {"DMC-", "DME-"});
}
bool is_pm_file(std::string_view name) {
    return has_object_name(name, {"PMC-", "PME-"});
}
bool is_comment_file(std::string_view name) {
    return has_object_name(name, {"COM-"});
}
bool is_imf_file(std::string_view name) {
    return has_object_name(name, {"IMF-"});
}

std::optional<ObjectKind> object_kind(std::string_view name) {
    if (is_dm_file(name))
        return ObjectKind::DATA_MODULE;
    if (is_pm_file(name))
        return ObjectKind::PUB_MODULE;
    if (is_comment_file(name))
        return ObjectKind::COMMENT;
    if (is_imf_file(name))
        return ObjectKind::ICN_METADATA;
    return std::nullopt;
}

namespace {

// A directory by device and inode: what tells that a walk has come back to where it is.
using DirectoryId = std::pair<dev_t, ino_t>;

// The identity of `path` when a stat of it succeeds and reports a directory (links followed).
std::optional<DirectoryId> directory_id(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return DirectoryId{info.st_dev, info.st_ino};
}

} // namespace

bool is_directory(const std::string& path) {
    return directory_id(path).has_value();
}

namespace {

const char* full_list_message(ObjectKind kind) {
    switch (kind) {
    case ObjectKind::DATA_MODULE:
        return "Maximum data modules reached (%d).\n";
    case ObjectKind::PUB_MODULE:
        return "Maximum pub modules reached (%d).\n";
    case ObjectKind::COMMENT:
        return "Maximum comments reached (%d).\n";
    case ObjectKind::ICN_METADATA:
        break;
    }
    return "Maximum IMFs reached (%d).\n";
}

bool append_object(ObjectLists& lists, ObjectKind kind, std::string path) {
    std::vector<std::string>& list = lists.of(kind);
    if (list.size() >= MAX_OBJECTS) {
        print_error(TOOL_NAME, full_list_message(kind), static_cast<int>(MAX_OBJECTS));
        return false;
    }
    list.push_back(std::move(path));
    return true;
}

// The readability (and, under -w, writability) test that operands and entries pass before
// anything else is looked at.
bool accessible(const std::string& path, const DiscoveryOptions& options) {
    if (access(path.c_str(), R_OK) != 0)
        return false;
    return !options.writable_only || access(path.c_str(), W_OK) == 0;
}

// The last component as POSIX basename gives it: trailing slashes do not count, so the
// operand "DMC-A.XML/" is named DMC-A.XML, and "/" stays "/".
std::string_view operand_base_name(std::string_view path) {
    size_t end = path.find_last_not_of('/');
    if (end == std::string_view::npos)
        return path.empty() ? path : path.substr(0, 1);
    return base_name(path.substr(0, end + 1));
}

} // namespace

bool discover_operand(ObjectLists& lists, const std::string& operand,
                      const DiscoveryOptions& options) {
    if (!accessible(operand, options))
        return true;
    if (std::optional<ObjectKind> kind = object_kind(operand_base_name(operand)))
        return append_object(lists, *kind, operand);
    if (is_directory(operand))
        return walk_directory(lists, operand, options);
    return true;
}

namespace {

// Walks `directory`; `chain` holds the directories being walked, from the start down to this
// one. Symbolic links are followed, so a link back up the tree would lead into a directory
// already on the chain and the walk would list its objects again and again under ever longer
// paths; such a subdirectory is not entered.
bool walk(ObjectLists& lists, const std::string& directory, const DiscoveryOptions& options,
          std::vector<DirectoryId>& chain) {
    // Objects of the working directory keep their bare names; others get the directory in
    // front, followed by a '/' unless it already ends in one (so sub and sub/ agree).
    std::string prefix;
    if (directory != ".") {
        prefix = directory;
        if (prefix.empty() || prefix.back() != '/')
            prefix += '/';
    }
    DirHandle dir = open_directory(directory);
    if (!dir)
        return true;
    std::string path;
    while (const dirent* entry = readdir(dir.get())) {
        std::string_view name = entry->d_name;
        path.assign(prefix).append(name);
        if (!accessible(path, options))
            continue;
        if (std::optional<ObjectKind> kind = object_kind(name)) {
            if (!append_object(lists, *kind, path))
                return false;
            continue;
        }
        if (!options.recursive || name == "." || name == "..")
            continue;
        std::optional<DirectoryId> id = directory_id(path);
        if (!id || std::find(chain.begin(), chain.end(), *id) != chain.end())
            continue;
        chain.push_back(*id);
        bool go_on = walk(lists, path, options, chain);
        chain.pop_back();
        if (!go_on)
            return false;
    }
    return true;
}

} // namespace

bool walk_directory(ObjectLists& lists, const std::string& directory,
                    const DiscoveryOptions& options) {
    std::vector<DirectoryId> chain;
    if (std::optional<DirectoryId> id = directory_id(directory))
        chain.push_back(*id);
    return walk(lists, directory, options, chain);
}

} // namespace pellux::inventory
