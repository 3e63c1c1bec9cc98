// The file names among which the checker looks for the files of graphics: the folders of the
// objects it checks and the --graphics-path folders with their sub-folders, each read once
// on the committer's thread before the workers look names up.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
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

    // The files of the graphic `icn`: those named `icn`, alone or followed by "." and any
    // extension, ASCII letter case ignored, in `folder` (read with add_folder; named there
    // by their names alone), or where it has none, in the search paths (named by their
    // paths); in the order of their folded names. Empty when none is. Only reads the index,
    // so many threads may ask at once.
    std::vector<std::string> graphic_files(const std::string& folder, const std::string& icn) const;

  private:
    // (folded name, name or path), sorted.
    using Names = std::vector<std::pair<std::string, std::string>>;
    // Adds the files of `names` that are files of the ICN `folded_icn` to `files`.
    static void take_matches(const Names& names, const std::string& folded_icn,
                             std::vector<std::string>& files);

    std::unordered_map<std::string, Names> folders_;
    Names search_;
};

} // namespace pellux::linkaudit
