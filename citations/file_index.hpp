// Finding a directory entry by the code its name begins with.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pellux::citations {

// The entries of one directory, read once on the first lookup and kept in reading order,
// with an index that answers each lookup without walking the entries. The directory must not
// change during the index's life; the reference lister writes nothing while it runs.
class DirectoryIndex {
  public:
    explicit DirectoryIndex(std::string directory);

    // The name of the first entry, in the order the platform's directory reading gave them
    // ("." and ".." included), whose name begins with `code` when ASCII letter case is
    // ignored. nullopt when none does or the directory cannot be read.
    std::optional<std::string> find(const std::string& code);

    // Reads the directory unless it has been read already. Once it has, find only reads the
    // index, so it may be called from many threads at once.
    void load();

  private:
    // The smallest reading position among sorted entries [first, last).
    size_t min_position(size_t first, size_t last) const;

    std::string directory_;
    bool loaded_ = false;
    std::vector<std::string> names_;  // reading order
    std::vector<std::string> folded_; // lower-cased names, sorted
    std::vector<size_t> position_;    // reading position of folded_[i]
    // sparse_[k][i]: the smallest reading position among folded_[i .. i + 2^k).
    std::vector<std::vector<size_t>> sparse_;
};

} // namespace pellux::citations
