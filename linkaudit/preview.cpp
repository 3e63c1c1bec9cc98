#include "linkaudit/preview.hpp"

#include "core/write/unified_diff.hpp"

#include <algorithm>

namespace pellux::linkaudit {
namespace {

// Where each line of `lines` (views into `text`) begins in it.
std::vector<size_t> line_starts(std::string_view text, const std::vector<std::string_view>& lines) {
    std::vector<size_t> starts;
    starts.reserve(lines.size());
    for (std::string_view line : lines)
        starts.push_back(static_cast<size_t>(line.data() - text.data()));
    return starts;
}

// The line that holds byte `at` (the last line for the end of the text).
size_t line_of(const std::vector<size_t>& starts, size_t at) {
    auto next = std::upper_bound(starts.begin(), starts.end(), at);
    return next == starts.begin() ? 0 : static_cast<size_t>(next - starts.begin()) - 1;
}

// The changed lines of a spliced write: each site widened to its whole lines (sites that
// share a line go together), less the lines at its edges that stay as they were.
std::vector<LineChange> splice_changes(std::string_view before, std::string_view after,
                                       const std::vector<std::string_view>& old_lines,
                                       const std::vector<std::string_view>& new_lines,
                                       const std::vector<FormatKeeper::Outcome::Splice>& splices) {
    std::vector<size_t> old_starts = line_starts(before, old_lines);
    std::vector<size_t> new_starts = line_starts(after, new_lines);
    std::vector<LineChange> changes;
    long long delta = 0; // how much longer the new bytes are, up to the current site
    for (const FormatKeeper::Outcome::Splice& splice : splices) {
        size_t first = line_of(old_starts, splice.original.begin);
        size_t last = line_of(old_starts, std::max(splice.original.begin, splice.original.end - 1));
        long long delta_before = delta;
        delta += static_cast<long long>(splice.written) -
                 static_cast<long long>(splice.original.end - splice.original.begin);
        size_t new_first =
            line_of(new_starts,
                    static_cast<size_t>(static_cast<long long>(old_starts[first]) + delta_before));
        size_t old_end_byte = last + 1 < old_starts.size() ? old_starts[last + 1] : before.size();
        size_t new_end_byte = static_cast<size_t>(static_cast<long long>(old_end_byte) + delta);
        size_t new_end =
            new_end_byte >= after.size() ? new_lines.size() : line_of(new_starts, new_end_byte);
        if (!changes.empty() && first < changes.back().old_end) {
            changes.back().old_end = last + 1;
            changes.back().new_end = new_end;
        } else {
            changes.push_back({first, last + 1, new_first, new_end});
        }
    }
    // The lines at the edges of a change that the write leaves as they were.
    for (LineChange& change : changes) {
        while (change.old_begin < change.old_end && change.new_begin < change.new_end &&
               old_lines[change.old_begin] == new_lines[change.new_begin]) {
            ++change.old_begin;
            ++change.new_begin;
        }
        while (change.old_begin < change.old_end && change.new_begin < change.new_end &&
               old_lines[change.old_end - 1] == new_lines[change.new_end - 1]) {
            --change.old_end;
            --change.new_end;
        }
    }
    std::erase_if(changes, [](const LineChange& change) {
        return change.old_begin == change.old_end && change.new_begin == change.new_end;
    });
    return changes;
}

} // namespace

std::string preview_diff(const std::string& path, std::string_view before, std::string_view after,
                         const std::vector<FormatKeeper::Outcome::Splice>* splices) {
    if (before == after)
        return {};
    std::vector<std::string_view> old_lines = split_lines(before);
    std::vector<std::string_view> new_lines = split_lines(after);
    std::vector<LineChange> changes =
        splices != nullptr ? splice_changes(before, after, old_lines, new_lines, *splices)
                           : line_changes(old_lines, new_lines);
    return unified_diff(path, old_lines, new_lines, changes);
}

} // namespace pellux::linkaudit
