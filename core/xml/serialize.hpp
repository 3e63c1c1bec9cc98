// The bytes the tools write for a document, and telling whether bytes are those bytes.
#pragma once

#include "core/base/result.hpp"
#include "core/xml/xml_handles.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace pellux {

// Serializes `doc` into `out` as xmlSaveFile does (the document's own encoding, no
// formatting), except for one thing: libxml2 keeps the notation declarations of the internal
// subset in a hash table with a per-run random seed and writes them in its scan order, so
// saving the same document twice could give different bytes. Here they are written in
// ascending order of their names, so a document written, read and written again comes out
// byte for byte the same. Fails with CANNOT_BE_ENCODED (out unspecified) when the encoding is
// unknown, the output fails, or the result could not be read back because its encoding cannot
// be told from its first bytes.
Result serialize_document(xmlDoc* doc, std::string& out);

// Why serialize_document fails.
inline constexpr const char* CANNOT_BE_ENCODED = "the document cannot be encoded";

// Whether serialize_document would give exactly `bytes` (false too where it would fail). The
// walk of core/xml/saved_form answers for most documents at a fraction of the serializer's
// cost; where it cannot say, the serializer decides, stopping at the first block that
// differs. The document is left as it was (the walk changes it for a moment).
bool serializes_to(xmlDoc* doc, std::string_view bytes);

// Whether the regular file `path` holds exactly what serialize_document gives for `doc`; false
// when it cannot be read or the document cannot be serialized.
bool file_serializes_to(xmlDoc* doc, const std::string& path);

// Whether the walk of core/xml/saved_form (with the serializer for what stands around the root
// element) shows that `bytes` are what serialize_document gives for `doc`; false when they
// differ or the walk cannot tell. The root element is put back in place before it returns.
bool walked_as_serialized(xmlDoc* doc, std::string_view bytes);

// What serialize_document writes for a document before and after its root element.
struct SavedAround {
    std::string before;
    std::string after;
};
// What serialize_document writes around the root element of `doc`, or of the root element it
// does not hold yet (a document being read: as if its root followed what it holds); nullopt
// when it cannot be written, or is written as XHTML (where a walk cannot tell). The document
// is left as it was (it is changed for a moment).
std::optional<SavedAround> saved_around_root(xmlDoc* doc);

// Serializes `node` as libxml2 writes it inside `doc`, in `encoding` (as libxml2 names a
// handler; "" for UTF-8), characters the encoding lacks written as character references.
// Fails when the encoding is unknown or the output fails.
Result serialize_node(xmlDoc* doc, xmlNode* node, const std::string& encoding, std::string& out);

} // namespace pellux
