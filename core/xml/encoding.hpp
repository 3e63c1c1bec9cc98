// Text in a character encoding as libxml2 names its handlers ("UTF-16LE", "ISO-8859-1"...),
// converted by those handlers, so that it is what the parser reads and the serializer writes.
#pragma once

#include "core/base/result.hpp"
#include "core/xml/xml_handles.hpp"

#include <string>
#include <string_view>

namespace pellux {

// An xmlOutputWriteCallback that appends what it is given to the std::string `context`.
int append_output(void* context, const char* buffer, int length);

// An output buffer writing into `out` in `encoding` ("" for UTF-8); it owns its handler and is
// closed with close_output. Null when the encoding is unknown.
xmlOutputBuffer* output_to(std::string& out, const std::string& encoding);

// Closes `buffer`, true when nothing it wrote failed.
bool close_output(xmlOutputBuffer* buffer);

// The UTF-8 `text` in `encoding` ("" for UTF-8); fails when the encoding is unknown or the
// text cannot be written in it.
Expected<std::string> encode_text(std::string_view text, const std::string& encoding);

// `bytes` in `encoding` (as libxml2 names a handler) decoded to UTF-8; fails when the encoding
// is unknown or the bytes are not text in it.
Expected<std::string> decode_text(std::string_view bytes, const std::string& encoding);

} // namespace pellux
