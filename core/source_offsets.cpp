#include "core/source_offsets.hpp"

#include "core/xml_io.hpp"

#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdint>

namespace pellux {

std::optional<ByteSpan> SourceOffsets::span(const xmlNode* node) const {
    if (node == nullptr || node->type != XML_ELEMENT_NODE || node->_private == nullptr)
        return std::nullopt;
    auto index = reinterpret_cast<std::uintptr_t>(node->_private) - 1;
    // A node made later (a copy put in by an update) may sit at the address of a freed one,
    // but it never carries that one's index.
    if (index >= entries_.size() || entries_[index].node != node ||
        entries_[index].end == std::string::npos)
        return std::nullopt;
    return ByteSpan{entries_[index].begin, entries_[index].end};
}

// Notes the parser's position at each element's start and end. The SAX callbacks see the
// parser's decoded (UTF-8) buffer: unconverted, a position there is a position in the bytes;
// through an encoding handler, libxml2's xmlByteConsumed tells how many of the original bytes
// lie before the parser's current character.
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
        std::optional<size_t> begin = position(parser, open);
        if (!begin)
            return;
        out_.entries_.push_back({node, *begin, std::string::npos});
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
        std::optional<size_t> end = position(parser, parser->input->cur);
        if (end)
            out_.entries_[index].end = *end;
    }

  private:
    // Elements of an entity's replacement text are parsed by a parser of their own, or from
    // an input pushed above the document's; their positions are not positions in the bytes.
    bool in_main_input(xmlParserCtxt* parser) const {
        return parser == parser_ && parser->inputNr == 1 && parser->input != nullptr;
    }

    std::optional<size_t> position(xmlParserCtxt* parser, const xmlChar* at) {
        xmlParserInput* input = parser->input;
        xmlCharEncodingHandler* encoder = input->buf != nullptr ? input->buf->encoder : nullptr;
        std::string name = encoder != nullptr && encoder->name != nullptr ? encoder->name : "";
        if (!seen_encoding_) {
            out_.encoding_ = name;
            seen_encoding_ = true;
        } else if (name != out_.encoding_) {
            out_.unusable_ = "the character encoding changed within the document";
        }
        if (encoder == nullptr)
            return input->consumed + static_cast<size_t>(at - input->base);
        // xmlByteConsumed counts the original bytes before input->cur; it is asked about `at`
        // by moving the parser's position there for the call.
        const xmlChar* cur = input->cur;
        input->cur = at;
        long consumed = xmlByteConsumed(parser);
        input->cur = cur;
        if (consumed < 0) {
            out_.unusable_ = "a position in the original bytes could not be told";
            return std::nullopt;
        }
        return static_cast<size_t>(consumed);
    }

    xmlParserCtxt* parser_;
    SourceOffsets& out_;
    bool seen_encoding_ = false;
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

bool read_all(int fd, std::string& out) {
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0)
            return false;
        out.append(buffer, static_cast<size_t>(n));
    }
}

bool read_bytes(const std::string& path, std::string& out) {
    if (path == "-")
        return read_all(STDIN_FILENO, out);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = read_all(fd, out);
    close(fd);
    return ok;
}

} // namespace

XmlDoc read_xml_with_offsets(const std::string& path, int options, SourceOffsets& offsets) {
    offsets = SourceOffsets();
    std::string bytes;
    if (!read_bytes(path, bytes))
        return nullptr;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
        static_cast<unsigned char>(bytes[1]) == 0x8b && path != "-") {
        offsets.bytes_ = std::move(bytes);
        offsets.unusable_ = "the file is compressed";
        return read_xml_with_lines(path, options);
    }
    if (bytes.size() > static_cast<size_t>(INT_MAX) && path != "-") {
        offsets.unusable_ = "the file is too large to be parsed from memory";
        return read_xml_with_lines(path, options);
    }
    return parse_xml_with_offsets(std::move(bytes), path, options, offsets);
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
    return doc;
}

} // namespace pellux
