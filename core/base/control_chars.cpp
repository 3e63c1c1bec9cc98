/*
 * Spells control characters in UTF-8 text out as backslash escapes, the test and the rewrite
 * sharing the same byte predicates so that they agree on what must change.
 */
#include "core/base/control_chars.hpp"

namespace pellux {
namespace {

constexpr char HEX[] = "0123456789abcdef";

bool kept(unsigned char c, LineEnds line_ends) {
    return line_ends == LineEnds::KEPT && (c == '\n' || c == '\t');
}

bool is_c0(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

// Whether the two bytes at `text[i]` are a C1 control character in UTF-8 (C2 80 to C2 9F).
bool is_c1_at(std::string_view text, size_t i) {
    // A C2 lead byte alone proves nothing: C2 A9 is printable, and a C2 that ends the text has no
    // second byte to read. The mask keeps the top three bits, so 80 to 9F match and A0 to BF do
    // not.
    return static_cast<unsigned char>(text[i]) == 0xc2 && i + 1 < text.size() &&
           (static_cast<unsigned char>(text[i + 1]) & 0xe0) == 0x80;
}

} // namespace

bool has_control_chars(std::string_view text, LineEnds line_ends) {
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if ((is_c0(c) && !kept(c, line_ends)) || is_c1_at(text, i))
            return true;
    }
    return false;
}

std::string escape_control_chars(std::string_view text, LineEnds line_ends) {
    if (!has_control_chars(text, line_ends))
        return std::string(text);
    std::string escaped;
    escaped.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (is_c1_at(text, i)) {
            auto code = static_cast<unsigned char>(text[++i]);
            escaped.append("\\u00").push_back(HEX[code >> 4]);
            escaped.push_back(HEX[code & 15]);
        } else if (!is_c0(c) || kept(c, line_ends)) {
            escaped.push_back(static_cast<char>(c));
        } else if (c == '\n') {
            escaped.append("\\n");
        } else if (c == '\r') {
            escaped.append("\\r");
        } else if (c == '\t') {
            escaped.append("\\t");
        } else {
            escaped.append("\\x").push_back(HEX[c >> 4]);
            escaped.push_back(HEX[c & 15]);
        }
    }
    return escaped;
}

} // namespace pellux
