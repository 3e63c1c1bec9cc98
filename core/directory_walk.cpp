#include "core/directory_walk.hpp"

#include "core/file_system.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace pellux {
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

class Walk {
  public:
    Walk(bool recursive, const WalkVisitor& visit) : recursive_(recursive), visit_(visit) {}

    // `chain_` holds the directories being walked, from the start down to this one. Symbolic
    // links are followed, so a link back up the tree would lead into a directory already on
    // the chain and the walk would meet its entries again and again under ever longer paths;
    // such a subdirectory is not entered.
    WalkEnd walk(const std::string& directory, const std::string& prefix) {
        DirHandle dir = open_directory(directory);
        if (!dir)
            return WalkEnd::UNOPENED;
        std::string path;
        while (const dirent* entry = readdir(dir.get())) {
            std::string_view name = entry->d_name;
            path.assign(prefix).append(name);
            Visit step = visit_(name, path);
            if (step == Visit::STOP)
                return WalkEnd::STOPPED;
            if (step != Visit::DESCEND || !recursive_ || name == "." || name == "..")
                continue;
            std::optional<DirectoryId> id = directory_id(path);
            if (!id || std::find(chain_.begin(), chain_.end(), *id) != chain_.end())
                continue;
            chain_.push_back(*id);
            WalkEnd end = walk(path, path + '/');
            chain_.pop_back();
            if (end == WalkEnd::STOPPED)
                return end;
        }
        return WalkEnd::FINISHED;
    }

    void start_at(const std::string& directory) {
        if (std::optional<DirectoryId> id = directory_id(directory))
            chain_.push_back(*id);
    }

  private:
    bool recursive_;
    const WalkVisitor& visit_;
    std::vector<DirectoryId> chain_;
};

} // namespace

bool is_directory(const std::string& path) {
    return directory_id(path).has_value();
}

WalkEnd walk_tree(const std::string& directory, const std::string& prefix, bool recursive,
                  const WalkVisitor& visit) {
    Walk walk(recursive, visit);
    walk.start_at(directory);
    return walk.walk(directory, prefix);
}

} // namespace pellux
