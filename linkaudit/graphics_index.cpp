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
    std::vector<std::string>& names = at->second;
    if (Expected<DirHandle> dir = open_directory(folder)) {
        while (const dirent* entry = readdir(dir->get()))
            names.push_back(fold_ascii(entry->d_name));
    }
    std::sort(names.begin(), names.end());
}

void GraphicsIndex::add_search_paths(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        walk_tree(path, path + "/", true, [&](std::string_view name, const std::string&) {
            if (name != "." && name != "..")
                search_.push_back(fold_ascii(std::string(name)));
            return Visit::DESCEND;
        });
    }
    std::sort(search_.begin(), search_.end());
}

bool GraphicsIndex::holds(const std::vector<std::string>& names, const std::string& folded_icn) {
    // The names that begin with the ICN follow one another from the first not less than it.
    for (auto at = std::lower_bound(names.begin(), names.end(), folded_icn);
         at != names.end() && at->compare(0, folded_icn.size(), folded_icn) == 0; ++at) {
        if (at->size() == folded_icn.size() || (*at)[folded_icn.size()] == '.')
            return true;
    }
    return false;
}

bool GraphicsIndex::has_graphic(const std::string& folder, const std::string& icn) const {
    std::string folded = fold_ascii(icn);
    auto at = folders_.find(folder);
    return (at != folders_.end() && holds(at->second, folded)) || holds(search_, folded);
}

} // namespace pellux::linkaudit
