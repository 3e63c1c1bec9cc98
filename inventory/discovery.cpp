#include "inventory/discovery.hpp"

#include "core/base/directory_walk.hpp"
#include "core/csdb/objects.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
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

// The message of a full list of `kind`.
std::string full_list_message(ObjectKind kind, size_t limit) {
    const char* what = "IMFs";
    switch (kind) {
    case ObjectKind::DATA_MODULE:
        what = "data modules";
        break;
    case ObjectKind::PUB_MODULE:
        what = "pub modules";
        break;
    case ObjectKind::COMMENT:
        what = "comments";
        break;
    case ObjectKind::ICN_METADATA:
        break;
    }
    return std::string("Maximum ") + what + " reached (" + std::to_string(limit) + ").";
}

Result append_object(ObjectLists& lists, ObjectKind kind, std::string path,
                     const DiscoveryOptions& options) {
    std::vector<std::string>& list = lists.of(kind);
    if (options.max_objects != 0 && list.size() >= options.max_objects)
        return Result::failed(full_list_message(kind, options.max_objects));
    list.push_back(std::move(path));
    return {};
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

Result discover_operand(ObjectLists& lists, const std::string& operand,
                        const DiscoveryOptions& options) {
    if (access(operand.c_str(), R_OK) != 0) {
        lists.unreadable.emplace_back(operand, std::strerror(errno));
        return {};
    }
    if (!accessible(operand, options))
        return {};
    if (std::optional<ObjectKind> kind = object_kind(operand_base_name(operand)))
        return append_object(lists, *kind, operand, options);
    if (is_directory(operand))
        return walk_directory(lists, operand, options);
    return {};
}

Result walk_directory(ObjectLists& lists, const std::string& directory,
                      const DiscoveryOptions& options) {
    // Objects of the working directory keep their bare names; others get the directory in
    // front, followed by a '/' unless it already ends in one (so sub and sub/ agree).
    std::string prefix;
    if (directory != ".") {
        prefix = directory;
        if (prefix.empty() || prefix.back() != '/')
            prefix += '/';
    }
    Result full;
    auto visit = [&](std::string_view name, const std::string& path) {
        if (!accessible(path, options))
            return Visit::NEXT;
        if (std::optional<ObjectKind> kind = object_kind(name)) {
            full = append_object(lists, *kind, path, options);
            return full ? Visit::TAKEN : Visit::STOP;
        }
        return Visit::DESCEND;
    };
    walk_tree(directory, prefix, options.recursive, visit);
    return full;
}

} // namespace pellux::inventory
