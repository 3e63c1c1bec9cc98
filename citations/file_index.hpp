// Finding a directory entry by the code its name begins with.
#pragma once

#include <optional>
#include <string>
#include <string_view>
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
    // The name read at `position`, and the same with ASCII letters lower-cased.
    std::string_view name(size_t position) const { return entry(names_, position); }
    std::string_view folded(size_t position) const { return entry(folded_, position); }
    // The entry at `position` of `all` (names_ or folded_, which end where ends_ says).
    std::string_view entry(const std::string& all, size_t position) const;
    // The smallest reading position among sorted entries [first, last).
    size_t min_position(size_t first, size_t last) const;

    // Kept compactly, as a directory may hold a million names: the names one after another in
    // reading order, the same lower-cased (so that a lookup compares bytes, not letters folded
    // one by one), and where each ends.
    std::string names_;
    std::string folded_;
    std::vector<size_t> ends_;
    std::vector<size_t> sorted_; // the reading positions, by the names lower-cased
    // The smallest reading position of each block of BLOCK sorted entries, and
    // sparse_[k][b]: the smallest among blocks [b, b + 2^k).
    static constexpr size_t BLOCK = 64;
    std::vector<std::vector<size_t>> sparse_;
};

// The folders in which referenced files are looked up, in order: the working directory (or
// another first folder), then each folder added, an added recursive folder followed by its
// sub-folders (depth first, in the order the platform lists them). Each is read whole into a
// DirectoryIndex when it is added; the first folder that holds a match gives it, and a lookup
// only reads, so many threads may look up at once.
class SearchPath {
  public:
    // No folder: every lookup finds nothing.
    SearchPath() = default;
    // Reads `first`, the folder whose matches are named by the entry's name alone (the tool
    // passes ".").
    explicit SearchPath(const std::string& first);

    // Reads `folder` (with `recursive`, then its sub-folders; symbolic links followed, a
    // folder that the walk is inside not again). Its matches are named `folder` + "/" + the
    // entry's name. A folder that cannot be read holds nothing.
    void add(const std::string& folder, bool recursive);

    // The name of the first match in folder order (see DirectoryIndex::find); nullopt when no
    // folder holds one.
    std::optional<std::string> find(const std::string& code) const;

  private:
    struct Folder {
        std::string prefix; // "" for the first folder, else the folder and "/"
        DirectoryIndex index;
    };
    std::vector<Folder> folders_;
};

} // namespace pellux::citations
