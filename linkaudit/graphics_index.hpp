// The file names among which the checker looks for the files of graphics: the folders of the
// objects it checks and the --graphics-path folders with their sub-folders, each read once
// on the committer's thread before the workers look names up.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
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
    // Names (or paths, by their last part's name) in the order of their folded names, then of
    // the names or paths themselves, kept in one buffer: a folder of a large CSDB holds a
    // name for each of its objects.
    class Names {
      public:
        void add(std::string_view name);
        // Puts the names added in their order.
        void sort();
        // Appends those that are files of the ICN `folded_icn` (folded) to `files`.
        void take_matches(const std::string& folded_icn, std::vector<std::string>& files) const;

      private:
        std::string_view at(size_t start) const;
        // What a name or path is ordered and looked up by: the name.
        static std::string_view key(std::string_view name);

        std::string text_;           // the names, each followed by a NUL byte
        std::vector<size_t> starts_; // where each begins in text_, in order once sorted
    };

    std::unordered_map<std::string, Names> folders_;
    Names search_;
};

} // namespace pellux::linkaudit
