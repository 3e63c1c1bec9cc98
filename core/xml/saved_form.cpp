#include "core/xml/saved_form.hpp"

#include <libxml/parserInternals.h>

#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pellux {
namespace {

// How the serializer writes a character that it escapes in content or attribute values.
std::string_view escape(char c) {
    switch (c) {
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '&':
        return "&amp;";
    case '\r':
        return "&#13;";
    case '"':
        return "&quot;";
    case '\n':
        return "&#10;";
    default: // '\t'
        return "&#9;";
    }
}

// Whether `part` stands at `at` (which holds at least as many characters). Most parts are
// short (names, values, indentation), compared here without a call.
bool same_chars(const char* at, std::string_view part) {
    if (part.size() > 16)
        return std::memcmp(at, part.data(), part.size()) == 0;
    for (size_t i = 0; i < part.size(); ++i) {
        if (at[i] != part[i])
            return false;
    }
    return true;
}

} // namespace

bool SavedFormCursor::take(std::string_view part) {
    if (part.size() > rest_.size() || !same_chars(rest_.data(), part))
        return false;
    rest_.remove_prefix(part.size());
    return true;
}

bool SavedFormCursor::take(const xmlChar* text) {
    // Names mostly, compared as far as they go rather than measured first.
    const char* c = reinterpret_cast<const char*>(text);
    size_t i = 0;
    for (; c[i] != '\0'; ++i) {
        if (i == rest_.size() || rest_[i] != c[i])
            return false;
    }
    rest_.remove_prefix(i);
    return true;
}

namespace {

// The characters the serializer escapes in content (bit 1) and in attribute values (bit 2).
struct Specials {
    unsigned char bits[256] = {};
    Specials() {
        for (char c : {'<', '>', '&', '\r'})
            bits[static_cast<unsigned char>(c)] = 3;
        for (char c : {'"', '\n', '\t'})
            bits[static_cast<unsigned char>(c)] = 2;
    }
};

const Specials SPECIALS;

// The first character from `c` on (before `end`) that the serializer escapes where `mask`
// says (content 1, attribute values 2); `end` when there is none. Most text holds none, so
// it is looked for sixteen characters at a time first.
const char* first_escaped(const char* c, const char* const end, unsigned char mask) {
    using Block = unsigned char __attribute__((vector_size(16)));
    while (end - c >= 16) {
        Block block;
        std::memcpy(&block, c, sizeof block);
        auto found = (block == '<') | (block == '>') | (block == '&') | (block == '\r');
        if (mask == 2)
            found |= (block == '"') | (block == '\n') | (block == '\t');
        uint64_t halves[2];
        std::memcpy(halves, &found, sizeof halves);
        if ((halves[0] | halves[1]) != 0)
            break;
        c += 16;
    }
    while (c < end && (SPECIALS.bits[static_cast<unsigned char>(*c)] & mask) == 0)
        ++c;
    return c;
}

// Texts shorter than this are taken a character at a time; longer runs are searched for the
// next escaped character and compared whole.
constexpr ptrdiff_t LONG_RUN = 32;

} // namespace

bool SavedFormCursor::take_escaped(const xmlChar* text, size_t length, bool in_attribute) {
    const unsigned char mask = in_attribute ? 2 : 1;
    const char* c = reinterpret_cast<const char*>(text);
    const char* const end = c + length;
    const char* at = rest_.data();
    const char* const rest_end = at + rest_.size();
    while (c < end) {
        if (end - c >= LONG_RUN) {
            // The run up to the next character that is escaped is written as it is.
            const char* plain = first_escaped(c, end, mask);
            auto run = static_cast<size_t>(plain - c);
            if (run > static_cast<size_t>(rest_end - at) || std::memcmp(at, c, run) != 0)
                return false;
            at += run;
            c = plain;
            if (c == end)
                break;
        }
        if ((SPECIALS.bits[static_cast<unsigned char>(*c)] & mask) != 0) {
            std::string_view escaped = escape(*c);
            if (escaped.size() > static_cast<size_t>(rest_end - at) || !same_chars(at, escaped))
                return false;
            at += escaped.size();
        } else {
            if (at == rest_end || *at != *c)
                return false;
            ++at;
        }
        ++c;
    }
    rest_ = std::string_view(at, static_cast<size_t>(rest_end - at));
    return true;
}

bool SavedFormCursor::take_escaped(const xmlChar* text, bool in_attribute) {
    return take_escaped(text, std::strlen(reinterpret_cast<const char*>(text)), in_attribute);
}

namespace {

bool take_name(SavedFormCursor& at, const xmlNs* ns, const xmlChar* name) {
    if (ns != nullptr && ns->prefix != nullptr && !(at.take(ns->prefix) && at.take(':')))
        return false;
    return at.take(name);
}

// Whether the bytes at `at` are how the serializer writes `node`, consuming them; false also
// where the walk cannot tell.
bool walk(SavedFormCursor& at, const xmlNode* node);

bool walk_children(SavedFormCursor& at, const xmlNode* node) {
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (!walk(at, child))
            return false;
    }
    return true;
}

bool walk_element(SavedFormCursor& at, const xmlNode* node) {
    if (!at.take('<') || !take_name(at, node->ns, node->name))
        return false;
    for (const xmlNs* ns = node->nsDef; ns != nullptr; ns = ns->next) {
        if (ns->type != XML_LOCAL_NAMESPACE || ns->href == nullptr)
            continue;
        if (ns->prefix != nullptr &&
            std::strcmp(reinterpret_cast<const char*>(ns->prefix), "xml") == 0)
            continue;
        // A name with a quote in it is written in other quotes.
        if (std::strchr(reinterpret_cast<const char*>(ns->href), '"') != nullptr)
            return at.cannot_tell();
        bool same =
            ns->prefix != nullptr ? at.take(" xmlns:") && at.take(ns->prefix) : at.take(" xmlns");
        if (!same || !at.take('=') || !at.take('"') || !at.take(ns->href) || !at.take('"'))
            return false;
    }
    for (const xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next) {
        if (!at.take(' ') || !take_name(at, attr->ns, attr->name) || !at.take('=') || !at.take('"'))
            return false;
        for (const xmlNode* part = attr->children; part != nullptr; part = part->next) {
            if (part->type == XML_TEXT_NODE) {
                if (part->content != nullptr && !at.take_escaped(part->content, true))
                    return false;
            } else if (part->type == XML_ENTITY_REF_NODE) {
                if (!at.take('&') || !at.take(part->name) || !at.take(';'))
                    return false;
            } else {
                return at.cannot_tell();
            }
        }
        if (!at.take('"'))
            return false;
    }
    if (node->children == nullptr)
        return at.take("/>");
    return at.take('>') && walk_children(at, node) && at.take('<') && at.take('/') &&
           take_name(at, node->ns, node->name) && at.take('>');
}

bool walk(SavedFormCursor& at, const xmlNode* node) {
    bool same = true;
    switch (node->type) {
    case XML_ELEMENT_NODE:
        return walk_element(at, node);
    case XML_TEXT_NODE:
        if (node->content == nullptr)
            return true;
        if (written_unescaped(node))
            same = at.take(node->content);
        else
            same = at.take_escaped(node->content, false);
        break;
    case XML_CDATA_SECTION_NODE:
        if (node->content == nullptr || *node->content == 0) {
            same = at.take("<![CDATA[]]>");
            break;
        }
        // The serializer splits a section that holds its own end.
        if (std::strstr(reinterpret_cast<const char*>(node->content), "]]>") != nullptr)
            return at.cannot_tell();
        same = at.take("<![CDATA[") && at.take(node->content) && at.take("]]>");
        break;
    case XML_COMMENT_NODE:
        if (node->content != nullptr)
            same = at.take("<!--") && at.take(node->content) && at.take("-->");
        break;
    case XML_PI_NODE:
        same = at.take("<?") && at.take(node->name) &&
               (node->content == nullptr || (at.take(" ") && at.take(node->content))) &&
               at.take("?>");
        break;
    case XML_ENTITY_REF_NODE:
        same = at.take('&') && at.take(node->name) && at.take(';');
        break;
    default:
        return at.cannot_tell();
    }
    return same;
}

} // namespace

bool walk_saved_form(SavedFormCursor& at, const xmlNode* node) {
    return walk(at, node);
}

bool written_unescaped(const xmlNode* text) {
    // The serializer's own test: the name is libxml2's very string, not one equal to it.
    return text->name == xmlStringTextNoenc;
}

bool written_as(const xmlNode* element, std::string_view bytes) {
    const xmlDoc* doc = element != nullptr ? element->doc : nullptr;
    if (doc == nullptr || element->type != XML_ELEMENT_NODE || doc->encoding == nullptr ||
        strcasecmp(reinterpret_cast<const char*>(doc->encoding), "UTF-8") != 0)
        return false;
    SavedFormCursor at(bytes);
    return walk(at, element) && at.done();
}

} // namespace pellux
