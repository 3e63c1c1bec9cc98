/*
 * Builds DOT string literals and picks node shapes; both quoting functions pass their text through
 * one escaping helper.
 */
#include "linkaudit/dot_text.hpp"

namespace pellux::linkaudit {
namespace {

void append_escaped(std::string& out, std::string_view text) {
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        // The cast matters where char is signed: bytes of 0x80 and up would be negative and turn
        // into spaces.
        bool control = static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
        out += control ? ' ' : c;
    }
}

} // namespace

std::string dot_quoted(const std::vector<std::string>& lines) {
    std::string out = "\"";
    for (const std::string& line : lines) {
        // Compares addresses, not text, so a later line equal to the first still gets its break.
        if (&line != &lines.front())
            out += "\\n";
        append_escaped(out, line);
    }
    out += '"';
    return out;
}

std::string dot_quoted(std::string_view text) {
    std::string out = "\"";
    append_escaped(out, text);
    out += '"';
    return out;
}

const char* dot_shape(Kind kind) {
    switch (kind) {
    case Kind::PUB_MODULE:
        return "folder";
    case Kind::EXTERNAL_PUB:
        return "note";
    default:
        break;
    }
    return "box";
}

} // namespace pellux::linkaudit
