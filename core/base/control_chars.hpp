// Control characters made visible, so that a name or code read from a file can neither end
// a line of a report nor drive the terminal that shows it.
#pragma once

#include <string>
#include <string_view>

namespace pellux {

// Which characters escape_control_chars leaves as they are.
enum class LineEnds {
    ESCAPED, // every control character is escaped: for one field of a line
    KEPT,    // line feeds and tabs stay: for whole messages shown on a terminal
};

// `text` with each C0 control character and DEL written as "\n", "\r", "\t" or "\xHH"
// (lowercase hex) and each C1 control character (U+0080 to U+009F in UTF-8) as "\uHHHH";
// every other byte stays, backslashes included.
std::string escape_control_chars(std::string_view text, LineEnds line_ends = LineEnds::ESCAPED);

// Whether escape_control_chars would change `text`.
bool has_control_chars(std::string_view text, LineEnds line_ends = LineEnds::ESCAPED);

} // namespace pellux
