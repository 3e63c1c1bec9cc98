#include "linkaudit/graphics_index.hpp"

#include "core/base/ascii.hpp"
#include "core/base/directory_walk.hpp"
#include "core/base/file_system.hpp"

#include <algorithm>

namespace pellux::linkaudit {
namespace {

// How the folded `name` compares with `folded` (already folded), as std::string compares:
// bytes unsigned, a prefix first. Only the first `limit` bytes of the name count.
int compare_folded(std::string_view name, std::string_view folded,
                   size_t limit = std::string_view::npos) {
    size_t size = std::min(name.size(), limit);
    for (size_t i = 0; i < size && i < folded.size(); ++i) {
        auto a = static_cast<unsigned char>(fold_ascii(name[i]));
        auto b = static_cast<unsigned char>(folded[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
    return size < folded.size() ? -1 : size > folded.size() ? 1 : 0;
}

} // namespace

void GraphicsIndex::Names::add(std::string_view name) {
    starts_.push_back(text_.size());
    text_ += name;
    text_ += '\0';
}

std::string_view GraphicsIndex::Names::at(size_t start) const {
    return std::string_view(text_.c_str() + start);
}

std::string_view GraphicsIndex::Names::key(std::string_view name) {
    // A path's name is its last part; a name of a folder holds no slash.
    size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

void GraphicsIndex::Names::sort() {
    text_.shrink_to_fit();
    starts_.shrink_to_fit();
    std::sort(starts_.begin(), starts_.end(), [&](size_t a, size_t b) {
        std::string_view x = key(at(a));
        std::string_view y = key(at(b));
        // By the folded names, letter by letter, then the names or paths themselves.
        for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
            auto p = static_cast<unsigned char>(fold_ascii(x[i]));
            auto q = static_cast<unsigned char>(fold_ascii(y[i]));
            if (p != q)
                return p < q;
        }
        if (x.size() != y.size())
            return x.size() < y.size();
        return at(a) < at(b);
    });
}

void GraphicsIndex::Names::take_matches(const std::string& folded_icn,
                                        std::vector<std::string>& files) const {
    // The names that begin with the ICN follow one another from the first not less than it.
    auto from = std::lower_bound(starts_.begin(), starts_.end(), folded_icn,
                                 [&](size_t start, const std::string& icn) {
                                     return compare_folded(key(at(start)), icn) < 0;
                                 });
    for (auto it = from;
         it != starts_.end() && compare_folded(key(at(*it)), folded_icn, folded_icn.size()) == 0;
         ++it) {
        std::string_view name = key(at(*it));
        if (name.size() == folded_icn.size() || name[folded_icn.size()] == '.')
            files.emplace_back(at(*it));
    }
}

void GraphicsIndex::add_folder(const std::string& folder) {
    auto [at, added] = folders_.try_emplace(folder);
    if (!added)
        return;
    Names& names = at->second;
    if (Expected<DirHandle> dir = open_directory(folder)) {
        while (const dirent* entry = readdir(dir->get()))
            names.add(entry->d_name);
    }
    names.sort();
}

void GraphicsIndex::add_search_paths(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        walk_tree(path, path + "/", true, [&](std::string_view name, const std::string& at) {
            if (name != "." && name != "..")
                search_.add(at);
            return Visit::DESCEND;
        });
    }
    search_.sort();
}

std::vector<std::string> GraphicsIndex::graphic_files(const std::string& folder,
                                                      const std::string& icn) const {
    std::string folded = fold_ascii(icn);
    std::vector<std::string> files;
    auto at = folders_.find(folder);
    if (at != folders_.end())
        at->second.take_matches(folded, files);
    if (files.empty())
        search_.take_matches(folded, files);
    return files;
}

} // namespace pellux::linkaudit
