#include "core/xml/source_offsets.hpp"

#include "core/base/file_system.hpp"
#include "core/xml/xml_io.hpp"

#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>

namespace pellux {

std::optional<size_t> SourceOffsets::raw_position(size_t decoded) const {
    if (encoding_.empty())
        return decoded;
    if (decoded < anchor_decoded_ || anchor_raw_ > bytes_.size() || undecodable_)
        return std::nullopt;
    if (!decoded_) {
        decoded_ = decode_text(std::string_view(bytes_).substr(anchor_raw_), encoding_);
        if (!decoded_) {
            undecodable_ = true;
            return std::nullopt;
        }
    }
    size_t wanted = decoded - anchor_decoded_;
    if (wanted > decoded_->size())
        return std::nullopt;
    if (wanted < last_decoded_)
        last_decoded_ = last_raw_ = 0;
    std::optional<std::string> between = encode_text(
        std::string_view(*decoded_).substr(last_decoded_, wanted - last_decoded_), encoding_);
    if (!between)
        return std::nullopt;
    last_decoded_ = wanted;
    last_raw_ += between->size();
    return anchor_raw_ + last_raw_;
}

std::optional<ByteSpan> SourceOffsets::span(const xmlNode* node) const {
    if (node == nullptr || node->type != XML_ELEMENT_NODE || node->_private == nullptr)
        return std::nullopt;
    auto index = reinterpret_cast<std::uintptr_t>(node->_private) - 1;
    // A node made later (a copy put in by an update) may sit at the address of a freed one,
    // but it never carries that one's index.
    if (index >= entries_.size() || entries_[index].node != node ||
        entries_[index].end == std::string::npos)
        return std::nullopt;
    std::optional<size_t> begin = raw_position(entries_[index].begin);
    std::optional<size_t> end = raw_position(entries_[index].end);
    if (!begin || !end)
        return std::nullopt;
    return ByteSpan{*begin, *end};
}

// Notes the parser's position at each element's start and end. The SAX callbacks see the
// parser's decoded (UTF-8) text: unconverted, a position there is a position in the bytes.
// Through an encoding handler, the first element's place in the bytes is worked out once, and
// every other position from it (see SourceOffsets::raw_position).
class OffsetRecorder {
  public:
    OffsetRecorder(xmlParserCtxt* parser, SourceOffsets& out) : parser_(parser), out_(out) {}

    void started(xmlParserCtxt* parser) {
        xmlNode* node = parser->node;
        if (!in_main_input(parser) || node == nullptr)
            return;
        // The callback comes once the start tag has been read up to its closing "/>" or ">";
        // its "<" is the last one before (an attribute value cannot hold a "<").
        xmlParserInput* input = parser->input;
        const xmlChar* open = input->cur;
        while (open > input->base && *open != '<')
            --open;
        if (*open != '<')
            return;
        size_t begin = position(parser, open);
        if (!anchored_ && !out_.encoding_.empty() && !anchor(parser, open, begin))
            return;
        anchored_ = true;
        out_.entries_.push_back({node, begin, std::string::npos});
        node->_private = reinterpret_cast<void*>(static_cast<std::uintptr_t>(out_.entries_.size()));
    }

    // Called before the element `parser->node` is closed.
    void ended(xmlParserCtxt* parser) {
        xmlNode* node = parser->node;
        if (!in_main_input(parser) || node == nullptr || node->_private == nullptr)
            return;
        auto index = reinterpret_cast<std::uintptr_t>(node->_private) - 1;
        if (index >= out_.entries_.size() || out_.entries_[index].node != node)
            return;
        // The callback comes just after the ">" of the end tag, or of "/>".
        out_.entries_[index].end = position(parser, parser->input->cur);
    }

  private:
    // Elements of an entity's replacement text are parsed by a parser of their own, or from
    // an input pushed above the document's; their positions are not positions in the bytes.
    bool in_main_input(xmlParserCtxt* parser) const {
        return parser == parser_ && parser->inputNr == 1 && parser->input != nullptr;
    }

    // The position of `at` in the parser's decoded text; notes the encoding in use.
    size_t position(xmlParserCtxt* parser, const xmlChar* at) {
        xmlParserInput* input = parser->input;
        xmlCharEncodingHandler* encoder = input->buf != nullptr ? input->buf->encoder : nullptr;
        std::string name = encoder != nullptr && encoder->name != nullptr ? encoder->name : "";
        if (!seen_encoding_) {
            out_.encoding_ = name;
            seen_encoding_ = true;
        } else if (name != out_.encoding_) {
            out_.unusable_ = "the character encoding changed within the document";
        }
        return input->consumed + static_cast<size_t>(at - input->base);
    }

    // Ties `decoded`, the position of `at`, to its place in the bytes: of the bytes the
    // handler has decoded so far, those of the text still buffered from `at` on lie after
    // it. (libxml2's xmlByteConsumed reckons the same way, but counts at most 32000 bytes of
    // that text.)
    bool anchor(xmlParserCtxt* parser, const xmlChar* at, size_t decoded) {
        xmlParserInput* input = parser->input;
        std::optional<std::string> rest =
            encode_text(std::string_view(reinterpret_cast<const char*>(at),
                                         static_cast<size_t>(input->end - at)),
                        out_.encoding_);
        if (!rest || input->buf->rawconsumed < rest->size()) {
            out_.unusable_ = "a position in the original bytes could not be told";
            return false;
        }
        out_.anchor_decoded_ = decoded;
        out_.anchor_raw_ = input->buf->rawconsumed - rest->size();
        return true;
    }

    xmlParserCtxt* parser_;
    SourceOffsets& out_;
    bool seen_encoding_ = false;
    bool anchored_ = false;
};

namespace {

OffsetRecorder* recorder_of(void* ctx) {
    return static_cast<OffsetRecorder*>(static_cast<xmlParserCtxt*>(ctx)->_private);
}

void start_element(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                   int nb_namespaces, const xmlChar** namespaces, int nb_attributes,
                   int nb_defaulted, const xmlChar** attributes) {
    start_element_with_line(ctx, localname, prefix, uri, nb_namespaces, namespaces, nb_attributes,
                            nb_defaulted, attributes);
    if (OffsetRecorder* recorder = recorder_of(ctx))
        recorder->started(static_cast<xmlParserCtxt*>(ctx));
}

void end_element(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
    if (OffsetRecorder* recorder = recorder_of(ctx))
        recorder->ended(static_cast<xmlParserCtxt*>(ctx));
    xmlSAX2EndElementNs(ctx, localname, prefix, uri);
}

} // namespace

XmlDoc read_xml_with_offsets(const std::string& path, int options, SourceOffsets& offsets) {
    offsets = SourceOffsets();
    return read_by_name(path, options, [&](int fd) -> XmlDoc {
        static const char* const too_large = "the file is too large to be parsed from memory";
        // The parser takes at most INT_MAX bytes from memory. A regular file's size tells
        // before anything is read whether it fits; what has no size (standard input) is read
        // up to that much, never further.
        struct stat st;
        bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        if (regular && st.st_size > INT_MAX) {
            offsets.unusable_ = too_large;
            return parse_descriptor_with_lines(fd, path, options);
        }
        std::string bytes;
        if (regular)
            bytes.reserve(static_cast<size_t>(st.st_size));
        Result read = read_to_end(fd, bytes, INT_MAX);
        if (read)
            return parse_xml_with_offsets(std::move(bytes), path, options, offsets);
        // libxml2 reads such a file itself from its start, with the messages and the outcome
        // of a read without offsets; a stream that cannot be read again gives nothing.
        offsets.unusable_ =
            read.error() == EFBIG ? too_large : "the file could not be read in one piece";
        std::string().swap(bytes);
        if (lseek(fd, 0, SEEK_SET) != 0)
            return nullptr;
        return parse_descriptor_with_lines(fd, path, options);
    });
}

XmlDoc parse_xml_with_offsets(std::string bytes, const std::string& name, int options,
                              SourceOffsets& offsets) {
    offsets = SourceOffsets();
    offsets.bytes_ = std::move(bytes);
    const std::string& data = offsets.bytes_;
    if (data.size() > static_cast<size_t>(INT_MAX))
        return nullptr;
    XmlParserCtxt parser(xmlNewParserCtxt());
    if (!parser || parser->sax == nullptr)
        return nullptr;
    OffsetRecorder recorder(parser.get(), offsets);
    parser->sax->startElementNs = start_element;
    parser->sax->endElementNs = end_element;
    parser->_private = &recorder;
    XmlDoc doc(xmlCtxtReadMemory(parser.get(), data.data(), static_cast<int>(data.size()),
                                 name.c_str(), nullptr, options));
    parser->_private = nullptr;
    if (doc)
        note_parse_end(parser.get(), -1);
    return doc;
}

} // namespace pellux
