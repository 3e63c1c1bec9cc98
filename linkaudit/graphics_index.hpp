// The file names among which the checker looks for the files of graphics: the folders of the
// objects it checks and the --graphics-path folders with their sub-folders, each read once
// on the committer's thread before the workers look names up.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace pellux::linkaudit {

class GraphicsIndex {
  public:
    // Reads the names of `folder` unless they were read already; a folder that cannot be
    // read holds nothing. Not to be called while lookups run.
    void add_folder(const std::string& folder);
    // Reads the names of each of `paths` and of its sub-folders (symbolic links followed),
    // as one set of names searched after the object's own folder.
    void add_search_paths(const std::vector<std::string>& paths);

    // Whether `folder` (read with add_folder) or the search paths hold a file named `icn`,
    // alone or followed by "." and any extension, ASCII letter case ignored. Only reads the
    // index, so many threads may ask at once.
    bool has_graphic(const std::string& folder, const std::string& icn) const;

  private:
    // Whether the sorted, folded `names` hold `folded_icn` with or without an extension.
    static bool holds(const std::vector<std::string>& names, const std::string& folded_icn);

    std::unordered_map<std::string, std::vector<std::string>> folders_; // folded, sorted
    std::vector<std::string> search_;                                   // folded, sorted
};

} // namespace pellux::linkaudit
