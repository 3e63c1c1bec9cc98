#include "core/xml/source_offsets.hpp"

#include "core/xml/encoding.hpp"

#include <libxml/parserInternals.h>

namespace pellux {

std::optional<size_t> SourceOffsets::raw_position(size_t decoded) const {
    if (encoding_.empty())
        return decoded;
    if (decoded < anchor_decoded_ || anchor_raw_ > bytes_.size() || undecodable_)
        return std::nullopt;
    if (!decoded_) {
        Expected<std::string> decoded_text =
            decode_text(std::string_view(bytes_).substr(anchor_raw_), encoding_);
        if (!decoded_text) {
            undecodable_ = true;
            return std::nullopt;
        }
        decoded_ = std::move(*decoded_text);
    }
    size_t wanted = decoded - anchor_decoded_;
    if (wanted > decoded_->size())
        return std::nullopt;
    if (wanted < last_decoded_)
        last_decoded_ = last_raw_ = 0;
    Expected<std::string> between = encode_text(
        std::string_view(*decoded_).substr(last_decoded_, wanted - last_decoded_), encoding_);
    if (!between)
        return std::nullopt;
    last_decoded_ = wanted;
    last_raw_ += between->size();
    return anchor_raw_ + last_raw_;
}

std::optional<ByteSpan> SourceOffsets::span(const xmlNode* node) const {
    if (node == nullptr || node->type != XML_ELEMENT_NODE)
        return std::nullopt;
    auto found = entries_.find(node);
    if (found == entries_.end() || found->second.end == std::string::npos)
        return std::nullopt;
    std::optional<size_t> begin = raw_position(found->second.begin);
    std::optional<size_t> end = raw_position(found->second.end);
    if (!begin || !end)
        return std::nullopt;
    return ByteSpan{*begin, *end};
}

// The SAX callbacks see the parser's decoded (UTF-8) text: unconverted, a position there is a
// position in the bytes. Through an encoding handler, the first element's place in the bytes
// is worked out once, and every other position from it (see SourceOffsets::raw_position).
void OffsetRecorder::started(xmlParserCtxt* parser) {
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
    out_.entries_[node] = {begin, std::string::npos};
}

void OffsetRecorder::ended(xmlParserCtxt* parser) {
    xmlNode* node = parser->node;
    if (!in_main_input(parser) || node == nullptr)
        return;
    auto found = out_.entries_.find(node);
    if (found == out_.entries_.end())
        return;
    // The callback comes just after the ">" of the end tag, or of "/>".
    found->second.end = position(parser, parser->input->cur);
}

bool OffsetRecorder::in_main_input(xmlParserCtxt* parser) const {
    return parser == parser_ && parser->inputNr == 1 && parser->input != nullptr;
}

// The position of `at` in the parser's decoded text; notes the encoding in use.
size_t OffsetRecorder::position(xmlParserCtxt* parser, const xmlChar* at) {
    xmlParserInput* input = parser->input;
    xmlCharEncodingHandler* encoder = input->buf != nullptr ? input->buf->encoder : nullptr;
    std::string name = encoder != nullptr && encoder->name != nullptr ? encoder->name : "";
    if (!seen_encoding_) {
        out_.encoding_ = name;
        seen_encoding_ = true;
    } else if (name != out_.encoding_) {
        out_.set_unusable("the character encoding changed within the document");
    }
    return input->consumed + static_cast<size_t>(at - input->base);
}

// Ties `decoded`, the position of `at`, to its place in the bytes: of the bytes the handler
// has decoded so far, those of the text still buffered from `at` on lie after it. (libxml2's
// xmlByteConsumed reckons the same way, but counts at most 32000 bytes of that text.)
bool OffsetRecorder::anchor(xmlParserCtxt* parser, const xmlChar* at, size_t decoded) {
    xmlParserInput* input = parser->input;
    Expected<std::string> rest = encode_text(
        std::string_view(reinterpret_cast<const char*>(at), static_cast<size_t>(input->end - at)),
        out_.encoding_);
    if (!rest || input->buf->rawconsumed < rest->size()) {
        out_.set_unusable("a position in the original bytes could not be told");
        return false;
    }
    out_.anchor_decoded_ = decoded;
    out_.anchor_raw_ = input->buf->rawconsumed - rest->size();
    return true;
}

} // namespace pellux
