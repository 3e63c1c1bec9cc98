// Text written into DOT, the language of Graphviz's graphs: the one quoting of every name and
// label that --graph --format dot and the report page's pictures write.
#pragma once

#include "linkaudit/identity.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace pellux::linkaudit {

// `lines` as one DOT quoted string: backslashes (which Graphviz would read as escapes such as
// \N) and quotes escaped, control characters as spaces (a name of a file may hold any byte;
// SVG holds none of them), the lines joined by DOT's line break ("\n", lines centred).
std::string dot_quoted(const std::vector<std::string>& lines);
// One line of text as a DOT quoted string.
std::string dot_quoted(std::string_view text);

// The shape that draws an object of `kind`: a folder for a publication module, a note for an
// external publication, else a box.
const char* dot_shape(Kind kind);

} // namespace pellux::linkaudit
