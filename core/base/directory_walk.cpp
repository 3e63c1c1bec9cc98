#include "core/base/directory_walk.hpp"

#include "core/base/file_system.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <map>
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

void add_once(std::vector<DirectoryId>& ids, const DirectoryId& id) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end())
        ids.push_back(id);
}

class Walk {
  public:
    Walk(bool recursive, const WalkVisitor& visit) : recursive_(recursive), visit_(visit) {}

    // What the walk of one directory saw.
    struct Seen {
        WalkEnd end = WalkEnd::FINISHED;
        bool taken = false;               // an entry was taken below it
        std::vector<DirectoryId> skipped; // directories passed over for being on the chain
    };

    // `chain_` holds the directories being walked, from the start down to this one. Symbolic
    // links are followed, so a link back up the tree would lead into a directory already on
    // the chain and the walk would meet its entries again and again under ever longer paths;
    // such a subdirectory is not entered.
    Seen walk(const std::string& directory, const std::string& prefix) {
        Seen seen;
        Expected<DirHandle> dir = open_directory(directory);
        if (!dir) {
            seen.end = WalkEnd::UNOPENED;
            return seen;
        }
        std::string path;
        while (const dirent* entry = readdir(dir->get())) {
            std::string_view name = entry->d_name;
            path.assign(prefix).append(name);
            Visit step = visit_(name, path);
            if (step == Visit::STOP) {
                seen.end = WalkEnd::STOPPED;
                return seen;
            }
            seen.taken = seen.taken || step == Visit::TAKEN;
            if (step != Visit::DESCEND || !recursive_ || name == "." || name == "..")
                continue;
            std::optional<DirectoryId> id = directory_id(path);
            if (!id)
                continue;
            if (known_barren(*id)) {
                // Finding nothing here now rests on what that walk's finding nothing rested on.
                for (const DirectoryId& needed : barren_[*id])
                    add_once(seen.skipped, needed);
                continue;
            }
            if (on_chain(*id)) {
                add_once(seen.skipped, *id);
                continue;
            }
            chain_.push_back(*id);
            Seen below = walk(path, path + '/');
            chain_.pop_back();
            // The directory itself is on the chain whenever it is walked.
            below.skipped.erase(std::remove(below.skipped.begin(), below.skipped.end(), *id),
                                below.skipped.end());
            if (below.end == WalkEnd::STOPPED) {
                seen.end = WalkEnd::STOPPED;
                return seen;
            }
            if (!below.taken)
                barren_[*id] = below.skipped;
            seen.taken = seen.taken || below.taken;
            for (const DirectoryId& skipped : below.skipped)
                add_once(seen.skipped, skipped);
        }
        return seen;
    }

    void start_at(const std::string& directory) {
        if (std::optional<DirectoryId> id = directory_id(directory))
            chain_.push_back(*id);
    }

  private:
    bool on_chain(const DirectoryId& id) const {
        return std::find(chain_.begin(), chain_.end(), id) != chain_.end();
    }

    // A directory walked before with nothing taken, each directory it passed over for being
    // on the chain then being on the chain now: walked again, it would take nothing again.
    bool known_barren(const DirectoryId& id) const {
        auto it = barren_.find(id);
        return it != barren_.end() &&
               std::all_of(it->second.begin(), it->second.end(),
                           [&](const DirectoryId& needed) { return on_chain(needed); });
    }

    bool recursive_;
    const WalkVisitor& visit_;
    std::vector<DirectoryId> chain_;
    std::map<DirectoryId, std::vector<DirectoryId>> barren_;
};

} // namespace

bool is_directory(const std::string& path) {
    return directory_id(path).has_value();
}

WalkEnd walk_tree(const std::string& directory, const std::string& prefix, bool recursive,
                  const WalkVisitor& visit) {
    Walk walk(recursive, visit);
    walk.start_at(directory);
    return walk.walk(directory, prefix).end;
}

} // namespace pellux
