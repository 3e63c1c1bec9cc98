#include "discovery.hpp"

#include "frame.hpp"
#include "objects.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

namespace pellux {

std::vector<std::string>& ObjectLists::of(ObjectKind kind) {
    switch (kind) {
    case ObjectKind::data_module:
        return dms;
    case ObjectKind::pub_module:
        return pms;
    case ObjectKind::comment:
        return comments;
    case ObjectKind::icn_metadata:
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
        return ObjectKind::data_module;
    if (is_pm_file(name))
        return ObjectKind::pub_module;
    if (is_comment_file(name))
        return ObjectKind::comment;
    if (is_imf_file(name))
        return ObjectKind::icn_metadata;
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
    case ObjectKind::data_module:
        return "Maximum data modules reached (%d).\n";
    case ObjectKind::pub_module:
        return "Maximum pub modules reached (%d).\n";
    case ObjectKind::comment:
        return "Maximum comments reached (%d).\n";
    case ObjectKind::icn_metadata:
        break;
    }
    return "Maximum IMFs reached (%d).\n";
}

bool append_object(ObjectLists& lists, ObjectKind kind, std::string path) {
    std::vector<std::string>& list = lists.of(kind);
    if (list.size() >= MAX_OBJECTS) {
        print_error("pellux-inventory", full_list_message(kind), static_cast<int>(MAX_OBJECTS));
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

struct DirCloser {
    void operator()(DIR* dir) const noexcept { closedir(dir); }
};

} // namespace

namespace {

// What a walk keeps across its directories. `chain` holds the directories being walked, from
// the start down to the current one. `barren` holds the directories whose whole walk found
// no object, each with the directories it passed over for being on the chain: walked again
// while those are on the chain too, it would find nothing again, so it is not. Symbolic links
// can lead into one directory under many names (two links per level to the next level give
// 2^n paths); every other repeat adds rows and so meets the limit of a full list.
struct WalkState {
    std::vector<DirectoryId> chain;
    std::map<DirectoryId, std::vector<DirectoryId>> barren;

    bool on_chain(const DirectoryId& id) const {
        return std::find(chain.begin(), chain.end(), id) != chain.end();
    }
    bool known_barren(const DirectoryId& id) const {
        auto it = barren.find(id);
        return it != barren.end() && std::all_of(it->second.begin(), it->second.end(),
                                                 [&](const DirectoryId& d) { return on_chain(d); });
    }
};

void add_once(std::vector<DirectoryId>& ids, const DirectoryId& id) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end())
        ids.push_back(id);
}

// What the walk of one directory saw.
struct WalkResult {
    bool go_on = true;                // false when a list became full
    bool found = false;               // an object was listed below it
    std::vector<DirectoryId> skipped; // directories passed over for being on the chain
};

// Walks `directory`. Symbolic links are followed, so a link back up the tree would lead into
// a directory already on the chain and the walk would list its objects again and again under
// ever longer paths; such a subdirectory is not entered.
WalkResult walk(ObjectLists& lists, const std::string& directory, const DiscoveryOptions& options,
                WalkState& state) {
    WalkResult result;
    // Objects of the working directory keep their bare names; others get the directory in
    // front, followed by a '/' unless it already ends in one (so sub and sub/ agree).
    std::string prefix;
    if (directory != ".") {
        prefix = directory;
        if (prefix.empty() || prefix.back() != '/')
            prefix += '/';
    }
    std::unique_ptr<DIR, DirCloser> dir(opendir(directory.c_str()));
    if (!dir)
        return result;
    std::string path;
    while (const dirent* entry = readdir(dir.get())) {
        std::string_view name = entry->d_name;
        path.assign(prefix).append(name);
        if (!accessible(path, options))
            continue;
        if (std::optional<ObjectKind> kind = object_kind(name)) {
            result.found = true;
            if (!append_object(lists, *kind, path)) {
                result.go_on = false;
                return result;
            }
            continue;
        }
        if (!options.recursive || name == "." || name == "..")
            continue;
        std::optional<DirectoryId> id = directory_id(path);
        if (!id)
            continue;
        if (state.known_barren(*id)) {
            // This walk's finding nothing now rests on what that one's rested on.
            for (const DirectoryId& needed : state.barren[*id])
                add_once(result.skipped, needed);
            continue;
        }
        if (state.on_chain(*id)) {
            add_once(result.skipped, *id);
            continue;
        }
        state.chain.push_back(*id);
        WalkResult below = walk(lists, path, options, state);
        state.chain.pop_back();
        // The directory itself is on the chain whenever it is walked.
        below.skipped.erase(std::remove(below.skipped.begin(), below.skipped.end(), *id),
                            below.skipped.end());
        if (!below.found)
            state.barren[*id] = below.skipped;
        result.found = result.found || below.found;
        for (const DirectoryId& skipped : below.skipped)
            add_once(result.skipped, skipped);
        if (!below.go_on) {
            result.go_on = false;
            return result;
        }
    }
    return result;
}

} // namespace

bool walk_directory(ObjectLists& lists, const std::string& directory,
                    const DiscoveryOptions& options) {
    WalkState state;
    if (std::optional<DirectoryId> id = directory_id(directory))
        state.chain.push_back(*id);
    return walk(lists, directory, options, state).go_on;
}

} // namespace pellux
