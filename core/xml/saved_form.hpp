// Telling whether bytes are what libxml2's serializer writes for an element of a parsed
// document, by walking the element and the bytes side by side instead of serializing: the
// serializer's own output costs about half a parse, the walk a fraction of it.
#pragma once

#include "core/xml/xml_handles.hpp"

#include <string_view>

namespace pellux {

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
