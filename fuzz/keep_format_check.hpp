// What --keep-format promises, checked by its fuzz target and by the command-line tests: the
// kept file means what the whole write means (the same canonical form), apart from white-space
// text between elements inside the replaced elements, and every byte outside the replaced
// elements is the original's.
#pragma once

#include "core/xml/xml_handles.hpp"
#include "linkaudit/format_keeper.hpp"
#include "linkaudit/identity.hpp"

#include <libxml/c14n.h>

#include <cstring>
#include <string>
#include <vector>

namespace pellux::keep_format_check {

namespace detail {

inline bool blank(const xmlNode* text) {
    for (const xmlChar* c = text->content; c != nullptr && *c != 0; ++c) {
        if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r')
            return false;
    }
    return true;
}

// Removes, below reference elements (where every replaced element lies), each white-space
// text that has an element beside it.
inline void drop_blanks_in_references(xmlNode* node, bool in_reference) {
    while (node != nullptr) {
        xmlNode* next = node->next;
        if (node->type == XML_ELEMENT_NODE) {
            bool inside = in_reference || linkaudit::reference_kind(node) != linkaudit::Kind::NONE;
            if (inside) {
                bool has_element = false;
                for (xmlNode* c = node->children; c != nullptr; c = c->next)
                    has_element = has_element || c->type == XML_ELEMENT_NODE;
                for (xmlNode* c = node->children; has_element && c != nullptr;) {
                    xmlNode* after = c->next;
                    if (c->type == XML_TEXT_NODE && blank(c)) {
                        xmlUnlinkNode(c);
                        XmlNode gone(c);
                    }
                    c = after;
                }
            }
            drop_blanks_in_references(node->children, inside);
        }
        node = next;
    }
}

} // namespace detail

// The canonical form (C14N 1.0 with comments, entities substituted) of the document `bytes`
// hold, white space between elements inside references left out; a text in parentheses when
// they are not a document.
inline std::string canonical(const std::string& bytes) {
    XmlDoc doc(
        xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "kept.xml", nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc)
        return "(not well-formed)";
    detail::drop_blanks_in_references(doc->children, false);
    xmlChar* out = nullptr;
    int n = xmlC14NDocDumpMemory(doc.get(), nullptr, XML_C14N_1_0, nullptr, 1, &out);
    XmlText owned(out);
    return n < 0 ? "(c14n failed)" : std::string(reinterpret_cast<const char*>(out), size_t(n));
}

// Empty when `kept` is `original` with each splice's span replaced by its `written` bytes and
// nothing else changed; otherwise where they differ.
inline std::string
outside_difference(const std::string& original, const std::string& kept,
                   const std::vector<linkaudit::FormatKeeper::Outcome::Splice>& splices) {
    size_t from = 0, at = 0;
    auto same = [&](size_t to) {
        size_t n = to - from;
        bool ok = to >= from && to <= original.size() && at + n <= kept.size() &&
                  kept.compare(at, n, original, from, n) == 0;
        at += n;
        return ok;
    };
    for (const auto& splice : splices) {
        if (splice.original.begin < from || !same(splice.original.begin))
            return "a byte before the original span " + std::to_string(splice.original.begin) +
                   " differs";
        at += splice.written;
        from = splice.original.end;
    }
    if (!same(original.size()) || at != kept.size())
        return "a byte after the last splice differs";
    return {};
}

} // namespace pellux::keep_format_check
