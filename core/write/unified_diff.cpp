/*
 * Turns two versions of a text into a unified diff. split_lines cuts a version into views,
 * line_changes reduces an edit script over them to ranges of changed lines, and unified_diff
 * groups those ranges into hunks and prints them. The lines stay views until they are printed, so
 * the buffers behind them must outlive the whole sequence.
 */
#include "core/write/unified_diff.hpp"

#include <dtl/dtl.hpp>

#include <algorithm>

namespace pellux {

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // The line end stays in the view, so a last line with '\n' and the same line without it
        // compare as different and show up as a change.
        end = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

std::vector<LineChange> line_changes(const std::vector<std::string_view>& old_lines,
                                     const std::vector<std::string_view>& new_lines) {
    using Lines = std::vector<std::string_view>;
    dtl::Diff<std::string_view, Lines> diff(old_lines, new_lines);
    diff.compose();
    std::vector<LineChange> changes;
    size_t i = 0, j = 0; // the next old and new line
    bool open = false;
    for (const auto& [line, info] : diff.getSes().getSequence()) {
        if (info.type == dtl::SES_COMMON) {
            open = false;
            ++i;
            ++j;
            continue;
        }
        if (!open) {
            // A run starts empty on both sides and grows with the edits that follow, in either
            // order: turning a b c into a x c gives {1, 2, 1, 2}, while a pure insertion leaves
            // old_end equal to old_begin.
            changes.push_back({i, i, j, j});
            open = true;
        }
        if (info.type == dtl::SES_DELETE)
            changes.back().old_end = ++i;
        else
            changes.back().new_end = ++j;
    }
    return changes;
}

namespace {

void put_line(std::string& out, char mark, std::string_view line) {
    out += mark;
    out += line;
    if (line.empty() || line.back() != '\n')
        out += "\n\\ No newline at end of file\n";
}

// "l,n" as diff writes a hunk's range: a range of one line is "l"; an empty one starts at the
// line before it.
std::string range(size_t begin, size_t count) {
    if (count == 1)
        return std::to_string(begin + 1);
    // With begin 4, a count of 3 gives "5,3" and a count of 0 gives "4,0".
    return std::to_string(count == 0 ? begin : begin + 1) + "," + std::to_string(count);
}

} // namespace

std::string unified_diff(const std::string& name, const std::vector<std::string_view>& old_lines,
                         const std::vector<std::string_view>& new_lines,
                         const std::vector<LineChange>& changes, size_t context) {
    std::string out;
    if (changes.empty())
        return out;
    out += "--- a/" + name + "\n+++ b/" + name + "\n";
    size_t first = 0;
    while (first < changes.size()) {
        // The changes of one hunk: each next one whose context meets the last one's.
        size_t last = first;
        while (last + 1 < changes.size() &&
               changes[last + 1].old_begin <= changes[last].old_end + 2 * context)
            ++last;
        const LineChange& a = changes[first];
        const LineChange& b = changes[last];
        // Capped at the lines there are, so that the subtraction from old_begin cannot wrap below
        // 0 near the top of the file.
        size_t before = std::min(context, a.old_begin);
        size_t old_begin = a.old_begin - before;
        size_t new_begin = a.new_begin - before;
        size_t after = std::min(context, old_lines.size() - b.old_end);
        after = std::min(after, new_lines.size() - b.new_end);
        size_t old_end = b.old_end + after;
        size_t new_end = b.new_end + after;
        out += "@@ -" + range(old_begin, old_end - old_begin) + " +" +
               range(new_begin, new_end - new_begin) + " @@\n";
        size_t at = old_begin; // the next old line to write
        for (size_t k = first; k <= last; ++k) {
            const LineChange& change = changes[k];
            // Covers the leading context and also the unchanged lines between changes that share
            // the hunk.
            for (; at < change.old_begin; ++at)
                put_line(out, ' ', old_lines[at]);
            for (size_t i = change.old_begin; i < change.old_end; ++i)
                put_line(out, '-', old_lines[i]);
            for (size_t j = change.new_begin; j < change.new_end; ++j)
                put_line(out, '+', new_lines[j]);
            at = change.old_end;
        }
        for (; at < old_end; ++at)
            put_line(out, ' ', old_lines[at]);
        first = last + 1;
    }
    return out;
}

} // namespace pellux
