// Telling whether bytes are what libxml2's serializer writes for an element of a parsed
// document, by walking the element and the bytes side by side instead of serializing: the
// serializer's own output costs about half a parse, the walk a fraction of it.
#pragma once

#include "core/xml/xml_handles.hpp"

#include <cstddef>
#include <string_view>

namespace pellux {

// The bytes still to be matched with what the serializer writes, consumed from the front as
// a walk goes; `unsure` once the walk met what it cannot tell (see written_as).
class SavedFormCursor {
  public:
    explicit SavedFormCursor(std::string_view bytes) : rest_(bytes) {}

    bool take(std::string_view part);
    // Most of the syntax matched is a single character, compared without a call.
    bool take(char c) {
        if (rest_.empty() || rest_.front() != c)
            return false;
        rest_.remove_prefix(1);
        return true;
    }
    bool take(const xmlChar* text);
    // Text as the serializer escapes it in content (xmlEscapeContent) or in an attribute
    // value (xmlBufAttrSerializeTxtContent, in a document with a declared encoding).
    bool take_escaped(const xmlChar* text, bool in_attribute);
    bool take_escaped(const xmlChar* text, size_t length, bool in_attribute);

    // Marks the walk unsure; false, so that the walk stops.
    bool cannot_tell() {
        unsure = true;
        return false;
    }
    bool done() const { return rest_.empty(); }
    bool unsure = false;

  private:
    std::string_view rest_;
};

// Whether the bytes at `at` are how the serializer writes `node` (an element with its subtree,
// text, a comment...) inside a document that declares UTF-8, consuming them; false when they
// differ, and false with `at.unsure` where the walk cannot tell.
bool walk_saved_form(SavedFormCursor& at, const xmlNode* node);

// Whether the walk shows that `bytes` are exactly what xmlSaveFile writes for `element` (no
// formatting) inside a document that declares UTF-8. False when they differ and also when the
// walk cannot tell, which the serializer must then decide: the document declares another
// encoding or none, or the element holds a node the walk does not write as the serializer
// does (anything but elements, attributes, namespace declarations, text, CDATA sections,
// comments, processing instructions and entity references), or a CDATA section or a namespace
// name that the serializer would split or quote otherwise. The element is only read.
bool written_as(const xmlNode* element, std::string_view bytes);

// Whether the serializer writes the text node `text` as it stands, unescaped (libxml2 names
// such text "textnoenc"; a parsed document has none).
bool written_unescaped(const xmlNode* text);

} // namespace pellux
