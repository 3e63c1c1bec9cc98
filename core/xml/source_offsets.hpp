// Where each element of a parsed document stands in the bytes it was parsed from, so that a
// writer can put a changed element in place of its old bytes and keep every other byte.
#pragma once

#include "core/xml/xml_handles.hpp"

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

    // Why the spans cannot be trusted for this document (the file could not be read whole,
    // the parser's encoding changed after the first element, a position could not be told);
    // empty when they can.
    const std::string& unusable() const { return unusable_; }

    // Whether bytes() are all the bytes the document was parsed from; false when the file could
    // not be parsed from memory (a document has at least its root element, so only a file
    // parsed otherwise leaves bytes() empty).
    bool complete() const { return !bytes_.empty(); }

    // The element's span in bytes(); nullopt for a node that was not parsed from these bytes
    // in one piece (made after the parse, or read from an entity's replacement text).
    std::optional<ByteSpan> span(const xmlNode* node) const;

  private:
    friend class OffsetRecorder;
    friend XmlDoc read_xml_with_offsets(const std::string&, int, SourceOffsets&);
    friend XmlDoc parse_xml_with_offsets(std::string, const std::string&, int, SourceOffsets&);

    // Where a position in the parser's decoded text stands in bytes(); nullopt when that
    // cannot be told.
    std::optional<size_t> raw_position(size_t decoded) const;

    struct Entry {
        const xmlNode* node;
        size_t begin; // positions in the parser's decoded text
        size_t end;   // npos until the element is ended in the same input
    };
    std::string bytes_;
    std::string encoding_;
    std::string unusable_;
    std::vector<Entry> entries_; // an element's `_private` holds its index plus one
    // Through an encoding, the first element's "<" ties the decoded text to the bytes: a
    // later position lies as many bytes further as the decoded text between them takes in
    // the encoding. That text is made on demand, and the last answer is kept, so that
    // positions asked in document order cost one pass over the document in all.
    size_t anchor_decoded_ = 0;
    size_t anchor_raw_ = 0;
    mutable std::optional<std::string> decoded_;
    mutable bool undecodable_ = false;
    mutable size_t last_decoded_ = 0; // relative to the anchor
    mutable size_t last_raw_ = 0;
};

// Reads the whole of the file named `path` ("-" is standard input), opened as read_xml opens
// it, into `offsets`, then parses the bytes as read_xml_with_lines parses a file (true lines
// past 65535), recording every element's span. Each element's `_private` field is used for
// the record, so the document must not use it otherwise. A file that cannot be read into
// memory whole is parsed as read_xml_with_lines parses it, where it can be read again from its
// start, and marked unusable. Returns null when the file cannot be read or parsed; the caller
// owns the document, whose spans are valid while `offsets` lives.
XmlDoc read_xml_with_offsets(const std::string& path, int options, SourceOffsets& offsets);

// As read_xml_with_offsets, on `bytes` (taken into `offsets`) named `name`, for callers that
// have no file.
XmlDoc parse_xml_with_offsets(std::string bytes, const std::string& name, int options,
                              SourceOffsets& offsets);

} // namespace pellux
