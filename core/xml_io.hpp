// Reading documents, element line numbers and serializing a document as xmlSaveFile does.
#pragma once

#include "core/xml_handles.hpp"

#include <string>

namespace pellux {

// Reads the file named `path` (that very name, never an un-escaped or URI form of it; "-" is
// standard input) with libxml2, no encoding and the given options, as xmlReadFile would with
// the same messages. Returns null when the file cannot be read or parsed; the caller owns the
// document.
XmlDoc read_xml(const std::string& path, int options);

// As read_xml, but also records the true line of every element that starts on line 65535
// or later, where libxml2's own 16-bit field saturates; element_line then reports it.
XmlDoc read_xml_with_lines(const std::string& path, int options);

// A parser context for read_xml_in, with its own dictionary; with `true_lines` it reads as
// read_xml_with_lines does. Null when libxml2 cannot make one; the caller owns it.
XmlParserCtxt new_parser_context(bool true_lines);

// Reads `path` as read_xml (or read_xml_with_lines, as the context was made) does, through
// `parser`, which may be used again for the next document. Null when the file cannot be
// read or parsed; the caller owns the document.
XmlDoc read_xml_in(xmlParserCtxt* parser, const std::string& path, int options);

// Why the last read of this thread failed, in libxml2's words (its last error message,
// without the line end); "cannot be read" when libxml2 gave none.
std::string last_read_error();

// The line on which the parser finished the element's start tag: the true line for
// documents read by read_xml_with_lines, libxml2's (at most 65535) otherwise.
long element_line(const xmlNode* node);

// Serializes `doc` exactly as xmlSaveFile would write it (the document's own encoding, no
// formatting) into `out`. Returns false when the encoding is unknown, the output fails, or the
// result could not be read back because its encoding cannot be told from its first bytes.
bool serialize_document(xmlDoc* doc, std::string& out);

} // namespace pellux
