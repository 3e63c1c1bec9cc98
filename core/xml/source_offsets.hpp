// Where each element of a parsed document stands in the bytes it was parsed from, so that a
// writer can put a changed element in place of its old bytes and keep every other byte.
#pragma once

#include "core/base/result.hpp"
#include "core/xml/xml_handles.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace pellux {

// The bytes of one element, from the "<" of its start tag to just after the ">" that ends
// it (its end tag, or the start tag of an empty element).
struct ByteSpan {
    size_t begin = 0;
    size_t end = 0;
};

class SourceOffsets {
  public:
    // For a document parsed from `bytes`; its spans are noted by an OffsetRecorder.
    explicit SourceOffsets(std::string bytes = {}) : bytes_(std::move(bytes)) {}

    // The bytes the document was parsed from.
    const std::string& bytes() const { return bytes_; }

    // The character encoding the parser decoded the bytes with, as libxml2 names its handler
    // ("UTF-16LE", "ISO-8859-1"...); empty when the bytes were read as UTF-8 unconverted.
    const std::string& encoding() const { return encoding_; }

    // Whether the spans can be trusted for this document; fails with why not (the file could
    // not be read whole, the parser's encoding changed after the first element, a position
    // could not be told).
    const Result& usable() const { return usable_; }

    // Whether bytes() are all the bytes the document was parsed from; false when the file could
    // not be parsed from memory (a document has at least its root element, so only a file
    // parsed otherwise leaves bytes() empty).
    bool complete() const { return !bytes_.empty(); }

    // The element's span in bytes(); nullopt for a node that was not parsed from these bytes
    // in one piece (made after the parse, or read from an entity's replacement text). The
    // elements are known by address: it answers for the document's own elements while they
    // live.
    std::optional<ByteSpan> span(const xmlNode* node) const;

    // Notes why the spans cannot be trusted (see usable()).
    void set_unusable(std::string reason) { usable_ = Cause::because(std::move(reason)); }

  private:
    friend class OffsetRecorder;

    // Where a position in the parser's decoded text stands in bytes(); nullopt when that
    // cannot be told.
    std::optional<size_t> raw_position(size_t decoded) const;

    struct Entry {
        size_t begin; // positions in the parser's decoded text
        size_t end;   // npos until the element is ended in the same input
    };
    std::string bytes_;
    std::string encoding_;
    Result usable_;
    std::unordered_map<const xmlNode*, Entry> entries_;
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

// Notes the span of each element into `out` while `parser` parses out.bytes(): the reader
// calls started() from its start-element callback, once the element is made, and ended()
// from its end-element callback, before the element is closed. Elements of an entity's
// replacement text (parsed by a parser of their own, or from an input pushed above the
// document's) get no span.
class OffsetRecorder {
  public:
    OffsetRecorder(xmlParserCtxt* parser, SourceOffsets& out) : parser_(parser), out_(out) {}
    void started(xmlParserCtxt* parser);
    void ended(xmlParserCtxt* parser);

  private:
    bool in_main_input(xmlParserCtxt* parser) const;
    size_t position(xmlParserCtxt* parser, const xmlChar* at);
    bool anchor(xmlParserCtxt* parser, const xmlChar* at, size_t decoded);

    xmlParserCtxt* parser_;
    SourceOffsets& out_;
    bool seen_encoding_ = false;
    bool anchored_ = false;
};

} // namespace pellux
