// Finding a directory entry by the code its name begins with.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pellux::citations {

// The entries of one directory, read whole when the index is made and kept in reading order,
// with an index that answers each lookup without walking the entries. A lookup only reads
// the index, so many threads may look up at once. What the directory holds later is not
// seen; the reference lister writes nothing while it runs.
class DirectoryIndex {
  public:
    // An index of no entries: every lookup finds nothing.
    DirectoryIndex() = default;
    // Reads `directory` now; one that cannot be read gives an index of no entries.
    explicit DirectoryIndex(const std::string& directory);

    // The name of the first entry, in the order the platform's directory reading gave them
    // ("." and ".." included), whose name begins with `code` when ASCII letter case is
    // ignored. nullopt when none does or the directory could not be read.
    std::optional<std::string> find(const std::string& code) const;

  private:
    // The smallest reading position among sorted entries [first, last).
    size_t min_position(size_t first, size_t last) const;

    std::vector<std::string> names_;  // reading order
    std::vector<std::string> folded_; // lower-cased names, sorted
    std::vector<size_t> position_;    // reading position of folded_[i]
    // sparse_[k][i]: the smallest reading position among folded_[i .. i + 2^k).
    std::vector<std::vector<size_t>> sparse_;
};

} // namespace pellux::citations
