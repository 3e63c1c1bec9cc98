/*
 * Recognises CSDB object file names and turns text input into names or lines. Both the list
 * readers and read_lines pull their input through each_line, which hands over raw lines; the list
 * readers then pass each one through list_line_name, while read_lines strips just the line feed.
 * read_object_lists feeds the resulting names into an ObjectList, whose text buffer and end
 * offsets grow together.
 */
#include "core/csdb/objects.hpp"

#include <strings.h>

#include <cerrno>
#include <cstring>

namespace pellux {

std::string_view base_name(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool has_object_name(std::string_view name, std::initializer_list<const char*> prefixes) {
    // Keeps name.size() - 4 below from wrapping around. The comparison reads four characters of
    // each prefix, so a prefix must have at least four.
    if (name.size() < 4)
        return false;
    bool prefixed = false;
    for (const char* prefix : prefixes) {
        if (name.compare(0, 4, prefix, 4) == 0) {
            prefixed = true;
            break;
        }
    }
    if (!prefixed)
        return false;
    std::string_view ending = name.substr(name.size() - 4);
    return strncasecmp(ending.data(), ".XML", 4) == 0;
}

bool is_csdb_object(std::string_view path) {
    return has_object_name(base_name(path), {"DMC-", "DME-", "PMC-", "PME-", "COM-", "IMF-", "DDN-",
                                             "DML-", "UPF-", "UPE-", "SMC-", "SME-"});
}

std::string list_line_name(std::string_view line) {
    static const char* const breaks = "\t\r\n";
    // Leading breaks are skipped in the search but stay in the name: "\tA.XML\r\n" has start 1 and
    // cut 6, giving "\tA.XML".
    size_t start = line.find_first_not_of(breaks);
    std::string name;
    if (start == std::string_view::npos) {
        name = line;
    } else {
        size_t cut = line.find_first_of(breaks, start);
        name = line.substr(0, cut);
    }
    // A file name cannot hold a NUL byte; the name ends there.
    size_t nul = name.find('\0');
    if (nul != std::string::npos)
        name.resize(nul);
    return name;
}

namespace {

// Calls `action` with each line of `in`, with its line feed (a last line without one too).
// Lines are gathered in a growing string, so none is ever split or cut, however long.
void each_line(std::FILE* in, const std::function<void(std::string_view)>& action) {
    std::string pending;
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
        pending.append(chunk, got);
        size_t start = 0;
        size_t end;
        while ((end = pending.find('\n', start)) != std::string::npos) {
            // The view points into `pending`, which the erase below changes, so `action` must copy
            // what it wants to keep.
            action(std::string_view(pending).substr(start, end + 1 - start));
            start = end + 1;
        }
        // Keeps the unfinished line for the next chunk: chunks "a\nb" and "c\n" give "a\n", then
        // "bc\n".
        pending.erase(0, start);
    }
    if (!pending.empty())
        action(pending);
}

} // namespace

void read_list_stream(std::FILE* in, const std::function<void(const std::string&)>& action) {
    each_line(in, [&](std::string_view line) { action(list_line_name(line)); });
}

Result read_list_file(const char* list, const std::function<void(const std::string&)>& action) {
    std::FILE* in = std::fopen(list, "r");
    if (in == nullptr)
        return Result::from_errno(errno, "fopen");
    read_list_stream(in, action);
    std::fclose(in);
    return {};
}

void ObjectList::add(std::string_view path, bool unreadable_list) {
    paths_ += path;
    // The path must already be appended, as its end is the buffer's new size. From empty, object
    // "ab" stores 2 << 1 = 4, then unreadable list "xyz" stores 5 << 1 | 1 = 11; path(1) spans 2
    // to 5.
    ends_.push_back(static_cast<uint64_t>(paths_.size()) << 1 | (unreadable_list ? 1 : 0));
}

void ObjectList::shrink() {
    paths_.shrink_to_fit();
    ends_.shrink_to_fit();
}

void read_object_lists(const std::vector<std::string>& lists, ObjectList& objects) {
    auto take = [&](const std::string& name) { objects.add_object(name); };
    if (lists.empty()) {
        read_list_stream(stdin, take);
        return;
    }
    for (const std::string& list : lists) {
        // A failed open passes no names to `take`, so the list's entry stands alone in its place.
        if (!read_list_file(list.c_str(), take))
            objects.add_unreadable_list(list);
    }
}

Result read_lines(const std::string& path, const std::function<void(std::string_view)>& action) {
    std::FILE* in = std::fopen(path.c_str(), "r");
    if (in == nullptr)
        return Result::from_errno(errno, "fopen");
    each_line(in, [&](std::string_view line) {
        // A carriage return stays: "a\r\n" arrives as "a\r".
        if (!line.empty() && line.back() == '\n')
            line.remove_suffix(1);
        action(line);
    });
    // Must be asked before fclose ends the stream. Lines read before a failure have already
    // reached `action`, the last perhaps cut short.
    bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed)
        return Result::from_errno(EIO, "read");
    return {};
}

} // namespace pellux
