#include "core/xml/saved_form.hpp"

#include <libxml/parserInternals.h>

#include <strings.h>

#include <cstring>

namespace pellux {
namespace {

// How the serializer writes a character that it escapes in content or attribute values.
const char* escape(char c) {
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

} // namespace

bool SavedFormCursor::take(std::string_view part) {
    if (rest_.substr(0, part.size()) != part)
        return false;
    rest_.remove_prefix(part.size());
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

} // namespace

bool SavedFormCursor::take_escaped(const xmlChar* text, size_t length, bool in_attribute) {
    static const Specials specials;
    const unsigned char mask = in_attribute ? 2 : 1;
    const char* c = reinterpret_cast<const char*>(text);
    const char* const end = c + length;
    while (c < end) {
        // The run up to the next character that is escaped is written as it is.
        const char* plain = c;
        while (plain < end && (specials.bits[static_cast<unsigned char>(*plain)] & mask) == 0)
            ++plain;
        if (!take(std::string_view(c, static_cast<size_t>(plain - c))))
            return false;
        if (plain == end)
            return true;
        if (!take(escape(*plain)))
            return false;
        c = plain + 1;
    }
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
