#include "linkaudit/graphics_index.hpp"

#include "core/base/ascii.hpp"
#include "core/base/directory_walk.hpp"
#include "core/base/file_system.hpp"

#include <algorithm>

namespace pellux::linkaudit {

void GraphicsIndex::add_folder(const std::string& folder) {
    auto [at, added] = folders_.try_emplace(folder);
    if (!added)
        return;
    Names& names = at->second;
    if (Expected<DirHandle> dir = open_directory(folder)) {
        while (const dirent* entry = readdir(dir->get()))
            names.emplace_back(fold_ascii(entry->d_name), entry->d_name);
    }
    std::sort(names.begin(), names.end());
}

void GraphicsIndex::add_search_paths(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        walk_tree(path, path + "/", true, [&](std::string_view name, const std::string& at) {
            if (name != "." && name != "..")
                search_.emplace_back(fold_ascii(std::string(name)), at);
            return Visit::DESCEND;
        });
    }
    std::sort(search_.begin(), search_.end());
}

void GraphicsIndex::take_matches(const Names& names, const std::string& folded_icn,
                                 std::vector<std::string>& files) {
    // The names that begin with the ICN follow one another from the first not less than it.
    auto from = std::lower_bound(
        names.begin(), names.end(), folded_icn,
        [](const auto& entry, const std::string& icn) { return entry.first < icn; });
    for (auto at = from;
         at != names.end() && at->first.compare(0, folded_icn.size(), folded_icn) == 0; ++at) {
        if (at->first.size() == folded_icn.size() || at->first[folded_icn.size()] == '.')
            files.push_back(at->second);
    }
}

std::vector<std::string> GraphicsIndex::graphic_files(const std::string& folder,
                                                      const std::string& icn) const {
    std::string folded = fold_ascii(icn);
    std::vector<std::string> files;
    auto at = folders_.find(folder);
    if (at != folders_.end())
        take_matches(at->second, folded, files);
    if (files.empty())
        take_matches(search_, folded, files);
    return files;
}

} // namespace pellux::linkaudit
