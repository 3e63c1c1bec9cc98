#include "citations/file_index.hpp"

#include "core/base/ascii.hpp"
#include "core/base/directory_walk.hpp"
#include "core/base/file_system.hpp"

#include <algorithm>
#include <numeric>

namespace pellux::citations {

DirectoryIndex::DirectoryIndex(const std::string& directory) {
    Expected<DirHandle> dir = open_directory(directory);
    if (!dir)
        return;
    while (const dirent* entry = readdir(dir->get()))
        names_.emplace_back(entry->d_name);

    std::vector<size_t> order(names_.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::vector<std::string> folded(names_.size());
    for (size_t i = 0; i < names_.size(); ++i)
        folded[i] = fold_ascii(names_[i]);
    // Equal folded names keep reading order, though the range minimum makes ties harmless.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return folded[a] < folded[b]; });
    folded_.reserve(order.size());
    position_.reserve(order.size());
    for (size_t i : order) {
        folded_.push_back(std::move(folded[i]));
        position_.push_back(i);
    }

    // A sparse table gives the first-read entry of any sorted range in constant time, so a
    // short code that many names begin with costs no more than a long one.
    sparse_.push_back(position_);
    for (size_t width = 2; width <= position_.size(); width *= 2) {
        const std::vector<size_t>& prev = sparse_.back();
        std::vector<size_t> level(position_.size() - width + 1);
        for (size_t i = 0; i < level.size(); ++i)
            level[i] = std::min(prev[i], prev[i + width / 2]);
        sparse_.push_back(std::move(level));
    }
}

size_t DirectoryIndex::min_position(size_t first, size_t last) const {
    size_t length = last - first;
    size_t k = 0;
    while ((size_t{2} << k) <= length)
        ++k;
    return std::min(sparse_[k][first], sparse_[k][last - (size_t{1} << k)]);
}

std::optional<std::string> DirectoryIndex::find(const std::string& code) const {
    std::string key = fold_ascii(code);
    // The names that begin with key are contiguous in sorted order, starting at the first
    // name not less than key.
    auto first = std::lower_bound(folded_.begin(), folded_.end(), key);
    auto last = std::partition_point(first, folded_.end(), [&](const std::string& name) {
        return name.compare(0, key.size(), key) == 0;
    });
    if (first == last)
        return std::nullopt;
    size_t from = static_cast<size_t>(first - folded_.begin());
    size_t to = static_cast<size_t>(last - folded_.begin());
    return names_[min_position(from, to)];
}

SearchPath::SearchPath(const std::string& first) {
    folders_.push_back({"", DirectoryIndex(first)});
}

void SearchPath::add(const std::string& folder, bool recursive) {
    std::string name = folder;
    // "media/" and "media" are one folder, named once with its "/".
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    std::string prefix = name == "/" ? name : name + "/";
    folders_.push_back({prefix, DirectoryIndex(name)});
    if (!recursive)
        return;
    walk_tree(name, prefix, true, [&](std::string_view entry, const std::string& path) {
        if (entry == "." || entry == ".." || !is_directory(path))
            return Visit::NEXT;
        folders_.push_back({path + "/", DirectoryIndex(path)});
        return Visit::DESCEND;
    });
}

std::optional<std::string> SearchPath::find(const std::string& code) const {
    for (const Folder& folder : folders_) {
        if (std::optional<std::string> name = folder.index.find(code))
            return folder.prefix + *name;
    }
    return std::nullopt;
}

} // namespace pellux::citations
