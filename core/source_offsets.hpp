// Where each element of a parsed document stands in the bytes it was parsed from, so that a
// writer can put a changed element in place of its old bytes and keep every other byte.
#pragma once

#include "core/xml_handles.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace pellux {

// The bytes of one element, from the "<" of its start tag to just after the ">" that ends
// it (its end tag, or the start tag of an empty element).
struct ByteSpan {
    size_t begin = 0;
    size_t end = 0;
};

class SourceOffsets {
  public:
    // The bytes the document was parsed from.
    const std::string& bytes() const { return bytes_; }

    // The character encoding the parser decoded the bytes with, as libxml2 names its handler
    // ("UTF-16LE", "ISO-8859-1"...); empty when the bytes were read as UTF-8 unconverted.
    const std::string& encoding() const { return encoding_; }

    // Why the spans cannot be trusted for this document (the file is compressed, the
    // parser's encoding changed after the first element, a position could not be told);
    // empty when they can.
    const std::string& unusable() const { return unusable_; }

    // The element's span in bytes(); nullopt for a node that was not parsed from these bytes
    // in one piece (made after the parse, or read from an entity's replacement text).
    std::optional<ByteSpan> span(const xmlNode* node) const;

  private:
    friend class OffsetRecorder;
    friend XmlDoc read_xml_with_offsets(const std::string&, int, SourceOffsets&);
    friend XmlDoc parse_xml_with_offsets(std::string, const std::string&, int, SourceOffsets&);

    struct Entry {
        const xmlNode* node;
        size_t begin;
        size_t end; // npos until the element is ended in the same input
    };
    std::string bytes_;
    std::string encoding_;
    std::string unusable_;
    std::vector<Entry> entries_; // an element's `_private` holds its index plus one
};

// Reads the whole of `path` ("-" is standard input) into `offsets`, then parses the bytes as
// read_xml_with_lines parses a file (true lines past 65535), recording every element's span.
// Each element's `_private` field is used for the record, so the document must not use it
// otherwise. A compressed file, which libxml2 inflates only when it reads the file itself, is
// read that way and marked unusable. Returns null when the file cannot be read or parsed; the
// caller owns the document, whose spans are valid while `offsets` lives.
XmlDoc read_xml_with_offsets(const std::string& path, int options, SourceOffsets& offsets);

// As read_xml_with_offsets, on `bytes` (taken into `offsets`) named `name`, for callers that
// have no file; compressed bytes are not inflated.
XmlDoc parse_xml_with_offsets(std::string bytes, const std::string& name, int options,
                              SourceOffsets& offsets);

} // namespace pellux
