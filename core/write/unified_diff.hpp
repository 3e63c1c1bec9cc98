// Unified diffs (as `diff -u` writes them and `git apply` takes them) between two versions of
// a file's bytes, from the changed line ranges, which the caller finds or has.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pellux {

// The lines of `text`, each with its line end ('\n') where it has one: only the last may lack
// it. Views into `text`.
std::vector<std::string_view> split_lines(std::string_view text);

// One run of changed lines: the lines [old_begin, old_end) of the old version stand where the
// lines [new_begin, new_end) of the new one stand (indices from 0; an empty range where lines
// are only added or only removed).
struct LineChange {
    size_t old_begin = 0;
    size_t old_end = 0;
    size_t new_begin = 0;
    size_t new_end = 0;
};

// The changes that turn `old_lines` into `new_lines`, in order, from a shortest edit script
// (dtl's).
std::vector<LineChange> line_changes(const std::vector<std::string_view>& old_lines,
                                     const std::vector<std::string_view>& new_lines);

// The unified diff of `changes` (in order, not overlapping) between `old_lines` and
// `new_lines`: "--- a/NAME" and "+++ b/NAME", then hunks with `context` lines of context
// around each change (changes whose contexts meet share a hunk), a line without line end
// followed by "\ No newline at end of file". Empty when there is no change.
std::string unified_diff(const std::string& name, const std::vector<std::string_view>& old_lines,
                         const std::vector<std::string_view>& new_lines,
                         const std::vector<LineChange>& changes, size_t context = 3);

} // namespace pellux
