#include "citations/file_index.hpp"

#include "core/base/ascii.hpp"
#include "core/base/directory_walk.hpp"
#include "core/base/file_system.hpp"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace pellux::citations {

DirectoryIndex::DirectoryIndex(const std::string& directory) {
    Expected<DirHandle> dir = open_directory(directory);
    if (!dir)
        return;
    while (const dirent* entry = readdir(dir->get())) {
        names_ += entry->d_name;
        ends_.push_back(names_.size());
    }
    names_.shrink_to_fit();
    ends_.shrink_to_fit();
    folded_ = fold_ascii(names_);

    sorted_.resize(ends_.size());
    std::iota(sorted_.begin(), sorted_.end(), size_t{0});
    // Equal folded names keep reading order, though the range minimum makes ties harmless.
    // Compared as bytes, as the folded key is: unsigned, as std::string_view compares.
    std::stable_sort(sorted_.begin(), sorted_.end(),
                     [&](size_t a, size_t b) { return folded(a) < folded(b); });

    // The first-read entry of any sorted range: the blocks it covers whole from a sparse table
    // over the blocks' minimums, in constant time, and at most two blocks' entries at its ends,
    // so that a short code that many names begin with costs about what a long one costs.
    std::vector<size_t> blocks((sorted_.size() + BLOCK - 1) / BLOCK, SIZE_MAX);
    for (size_t i = 0; i < sorted_.size(); ++i)
        blocks[i / BLOCK] = std::min(blocks[i / BLOCK], sorted_[i]);
    sparse_.push_back(std::move(blocks));
    for (size_t width = 2; width <= sparse_.front().size(); width *= 2) {
        const std::vector<size_t>& prev = sparse_.back();
        std::vector<size_t> level(sparse_.front().size() - width + 1);
        for (size_t i = 0; i < level.size(); ++i)
            level[i] = std::min(prev[i], prev[i + width / 2]);
        sparse_.push_back(std::move(level));
    }
}

std::string_view DirectoryIndex::entry(const std::string& all, size_t position) const {
    size_t begin = position == 0 ? 0 : ends_[position - 1];
    return std::string_view(all).substr(begin, ends_[position] - begin);
}

size_t DirectoryIndex::min_position(size_t first, size_t last) const {
    size_t lowest = SIZE_MAX;
    // The entries before the first whole block and after the last, one by one.
    size_t whole_first = (first + BLOCK - 1) / BLOCK;
    size_t whole_last = last / BLOCK;
    if (whole_first >= whole_last) {
        for (size_t i = first; i < last; ++i)
            lowest = std::min(lowest, sorted_[i]);
        return lowest;
    }
    for (size_t i = first; i < whole_first * BLOCK; ++i)
        lowest = std::min(lowest, sorted_[i]);
    for (size_t i = whole_last * BLOCK; i < last; ++i)
        lowest = std::min(lowest, sorted_[i]);
    size_t length = whole_last - whole_first;
    size_t k = 0;
    while ((size_t{2} << k) <= length)
        ++k;
    return std::min({lowest, sparse_[k][whole_first], sparse_[k][whole_last - (size_t{1} << k)]});
}

std::optional<std::string> DirectoryIndex::find(const std::string& code) const {
    const std::string key = fold_ascii(code);
    const std::string_view k(key);
    // The names that begin with key are contiguous in sorted order, starting at the first
    // name not less than key.
    auto first =
        std::lower_bound(sorted_.begin(), sorted_.end(), k,
                         [&](size_t at, std::string_view wanted) { return folded(at) < wanted; });
    if (first == sorted_.end() || !folded(*first).starts_with(k))
        return std::nullopt;
    // Most codes begin one name alone (the file of the object they name).
    auto last = first + 1;
    if (last != sorted_.end() && folded(*last).starts_with(k))
        last = std::partition_point(last, sorted_.end(),
                                    [&](size_t at) { return folded(at).starts_with(k); });
    size_t from = static_cast<size_t>(first - sorted_.begin());
    size_t to = static_cast<size_t>(last - sorted_.begin());
    return std::string(name(min_position(from, to)));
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
            return folder.prefix.empty() ? std::move(name) : folder.prefix + *name;
    }
    return std::nullopt;
}

} // namespace pellux::citations
