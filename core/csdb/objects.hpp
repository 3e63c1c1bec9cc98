// CSDB object file names and list input.
#pragma once

#include "core/base/result.hpp"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellux {

// The final component of a path: what follows its last '/' (the whole path when it has
// none).
std::string_view base_name(std::string_view path);

// True when `name` (already a bare file name) begins with one of `prefixes`, compared byte
// for byte, and its last four characters are ".XML" in any letter case.
bool has_object_name(std::string_view name, std::initializer_list<const char*> prefixes);

// True when the bare file name of `path` is that of a CSDB object of any kind: a prefix of
// the kind table (DMC-, DME-, PMC-, PME-, COM-, IMF-, DDN-, DML-, UPF-, UPE-, SMC-, SME-)
// and the ".XML" ending.
bool is_csdb_object(std::string_view path);

// Reads object file names, one per line, from the file `list`, and calls `action` with each
// in the order read. A line is cut at the first tab, CR or LF that follows its first
// character that is none of these; a line made only of them is used whole; a line of any
// length is one name, and a NUL byte ends it. Fails with the system's reason, printing
// nothing, when the list cannot be opened (the tools print "<tool>: ERROR: Could not read
// list: <list>" in its place in the run).
Result read_list_file(const char* list, const std::function<void(const std::string&)>& action);

// The same, reading from an open stream (left open).
void read_list_stream(std::FILE* in, const std::function<void(const std::string&)>& action);

// A run's list of objects, in the order the run takes them, kept compactly (the lists of a
// CSDB of a million objects are held for the whole run): the paths one after another in one
// buffer, and a number each. An entry is an object, or a list that could not be read, which
// stands where its names would have (the tools print "<tool>: ERROR: Could not read list:
// <list>" there, in the order of the output).
class ObjectList {
  public:
    void add_object(std::string_view path) { add(path, false); }
    void add_unreadable_list(std::string_view list) { add(list, true); }
    size_t size() const { return ends_.size(); }
    // The object, or for a list that could not be read, the list; a view into the list.
    std::string_view path(size_t i) const {
        size_t begin = i == 0 ? 0 : ends_[i - 1] >> 1;
        return std::string_view(paths_).substr(begin, (ends_[i] >> 1) - begin);
    }
    bool is_object(size_t i) const { return (ends_[i] & 1) == 0; }
    // Frees the room kept for more entries.
    void shrink();

  private:
    void add(std::string_view path, bool unreadable_list);

    std::string paths_;
    std::vector<uint64_t> ends_; // per entry: where its path ends in paths_ << 1, | 1 for a list
};

// Appends to `objects` the names that the list files `lists` hold, list after list, each
// list that cannot be read as its unreadable entry; with no list, the names that standard
// input holds.
void read_object_lists(const std::vector<std::string>& lists, ObjectList& objects);

// Calls `action` with each line of the file `path` in order, without its line feed (a last
// line without one too). Fails with the system's reason when the file cannot be opened or
// read.
Result read_lines(const std::string& path, const std::function<void(std::string_view)>& action);

// The name a raw list line (with its line end, if any) stands for.
std::string list_line_name(std::string_view line);

} // namespace pellux
