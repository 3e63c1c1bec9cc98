// --dry-run: what a target's write would change, as a unified diff.
#pragma once

#include "linkaudit/format_keeper.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace pellux::linkaudit {

// The unified diff between `before` (the bytes of the target `path`) and `after` (those its
// write would give); empty when they are the same. With `splices` (a --keep-format write,
// FormatKeeper's, in order) each hunk covers the lines of splice sites (lines that the site
// leaves as they were, at its edges, left out), as the write changes exactly those bytes;
// without, the two are compared line by line.
std::string preview_diff(const std::string& path, std::string_view before, std::string_view after,
                         const std::vector<FormatKeeper::Outcome::Splice>* splices);

} // namespace pellux::linkaudit
