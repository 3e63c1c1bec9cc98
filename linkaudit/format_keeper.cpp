#include "linkaudit/format_keeper.hpp"

#include "core/xml_io.hpp"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace pellux::linkaudit {
namespace {

bool is_xml_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool has_element_child(const xmlNode* node) {
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            return true;
    }
    return false;
}

void append_field(std::string& out, char tag, const xmlChar* text) {
    const char* s = text != nullptr ? reinterpret_cast<const char*>(text) : "";
    out += tag;
    out += std::to_string(std::strlen(s));
    out += ':';
    out += s;
}

void append_shape(const xmlNode* node, std::string& out);

void append_children_shape(const xmlNode* node, std::string& out) {
    bool between_elements = has_element_child(node);
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (between_elements && child->type == XML_TEXT_NODE) {
            const char* text = reinterpret_cast<const char*>(child->content);
            if (text == nullptr || std::all_of(text, text + std::strlen(text), is_xml_space))
                continue;
        }
        append_shape(child, out);
    }
}

// What an element means, written out so that two elements give the same text exactly when
// they differ at most in white-space text between elements (the indentation a copy brings
// from its source), and in how the same characters are written (quotes, character
// references, an empty element's form).
void append_shape(const xmlNode* node, std::string& out) {
    switch (node->type) {
    case XML_ELEMENT_NODE:
        out += '<';
        if (node->ns != nullptr) {
            append_field(out, 'n', node->ns->href);
            append_field(out, 'x', node->ns->prefix);
        }
        append_field(out, 'e', node->name);
        for (const xmlNs* ns = node->nsDef; ns != nullptr; ns = ns->next) {
            append_field(out, 'x', ns->prefix);
            append_field(out, '=', ns->href);
        }
        for (const xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next) {
            if (attr->ns != nullptr)
                append_field(out, 'n', attr->ns->href);
            append_field(out, 'a', attr->name);
            XmlText value(xmlNodeGetContent(reinterpret_cast<const xmlNode*>(attr)));
            append_field(out, '=', value.get());
        }
        out += '>';
        append_children_shape(node, out);
        out += '/';
        break;
    case XML_TEXT_NODE:
        append_field(out, 't', node->content);
        break;
    case XML_CDATA_SECTION_NODE:
        append_field(out, 'c', node->content);
        break;
    case XML_COMMENT_NODE:
        append_field(out, 'm', node->content);
        break;
    case XML_PI_NODE:
        append_field(out, 'p', node->name);
        append_field(out, '=', node->content);
        break;
    case XML_ENTITY_REF_NODE:
        append_field(out, 'r', node->name);
        break;
    default:
        out += '?';
        out += std::to_string(static_cast<int>(node->type));
        break;
    }
}

std::string shape_of(const xmlNode* node) {
    std::string out;
    append_shape(node, out);
    return out;
}

bool holds_entity_reference(const xmlNode* node) {
    if (node->type == XML_ENTITY_REF_NODE)
        return true;
    if (node->type != XML_ELEMENT_NODE)
        return false;
    for (const xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next) {
        for (const xmlNode* part = attr->children; part != nullptr; part = part->next) {
            if (part->type == XML_ENTITY_REF_NODE)
                return true;
        }
    }
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (holds_entity_reference(child))
            return true;
    }
    return false;
}

// Encodings in which every character is written the same wherever it stands (no shift
// states), so new bytes can be put between old ones. Others, such as UTF-7 or ISO-2022-JP,
// keep the whole write.
bool splices_byte_for_byte(const std::string& encoding) {
    static const char* const prefixes[] = {"UTF-16",   "UTF-32",      "UCS-4",      "UCS4",
                                           "UCS-2",    "ISO-8859-",   "ISO-LATIN-", "ASCII",
                                           "US-ASCII", "WINDOWS-125", "CP125",      "KOI8-"};
    if (encoding.empty())
        return true;
    return std::any_of(std::begin(prefixes), std::end(prefixes), [&](const char* prefix) {
        return strncasecmp(encoding.c_str(), prefix, std::strlen(prefix)) == 0;
    });
}

bool starts_with(const std::string& s, size_t at, const std::string& part) {
    return at + part.size() <= s.size() && s.compare(at, part.size(), part) == 0;
}

} // namespace

FormatKeeper::FormatKeeper(xmlDoc* doc, const SourceOffsets& offsets)
    : doc_(doc), offsets_(offsets), unsafe_(offsets.unusable()) {
    if (doc_ != nullptr)
        doc_->_private = this;
}

FormatKeeper::~FormatKeeper() {
    if (doc_ != nullptr)
        doc_->_private = nullptr;
}

void FormatKeeper::note_replacement(xmlNode* old, xmlNode* inserted) {
    if (old == nullptr || old->doc == nullptr || old->doc->_private == nullptr)
        return;
    static_cast<FormatKeeper*>(old->doc->_private)->replaced(old, inserted);
}

void FormatKeeper::give_up(const char* reason) {
    if (unsafe_.empty())
        unsafe_ = reason;
}

bool FormatKeeper::inside_current(const xmlNode* node) const {
    for (const xmlNode* up = node; up != nullptr; up = up->parent) {
        if (current_.count(up) != 0)
            return true;
    }
    return false;
}

void FormatKeeper::forget_current(xmlNode* node) {
    auto found = current_.find(node);
    if (found == current_.end())
        return;
    sites_[found->second].current = nullptr;
    current_.erase(found);
}

void FormatKeeper::replaced(xmlNode* old, xmlNode* inserted) {
    if (inserted != nullptr && holds_entity_reference(inserted))
        give_up("a replaced element holds an entity reference");
    // A site's element replaced again: the site now holds the newest copy.
    if (auto found = current_.find(old); found != current_.end()) {
        size_t index = found->second;
        current_.erase(found);
        sites_[index].current = inserted;
        if (inserted != nullptr)
            current_[inserted] = index;
        return;
    }
    // Inside an element already written anew: that element's new bytes will show it.
    if (inside_current(old))
        return;
    std::optional<ByteSpan> span = offsets_.span(old);
    if (!span) {
        give_up("a replaced element was not read from the file's own bytes in one piece");
        return;
    }
    if (holds_entity_reference(old))
        give_up("a replaced element holds an entity reference");
    Site site{*span, inserted, shape_of(old)};
    // Earlier sites inside this element go with it; as the element is no longer as it was
    // read, its new form is written whatever it is.
    for (Site& inner : sites_) {
        if (inner.span.end != 0 && inner.span.begin >= span->begin && inner.span.end <= span->end) {
            if (inner.current != nullptr)
                current_.erase(inner.current);
            inner.span.end = 0;
            site.shape.reset();
        }
    }
    sites_.push_back(site);
    if (inserted != nullptr)
        current_[inserted] = sites_.size() - 1;
}

FormatKeeper::Outcome FormatKeeper::outcome() const {
    Outcome result;
    auto whole = [&](std::string reason) {
        result.kind = Outcome::WHOLE;
        result.bytes.clear();
        result.splices.clear();
        result.reason = std::move(reason);
        return result;
    };
    if (!unsafe_.empty())
        return whole(unsafe_);

    std::vector<const Site*> changed;
    for (const Site& site : sites_) {
        if (site.span.end == 0)
            continue;
        if (site.current != nullptr && site.shape && shape_of(site.current) == *site.shape)
            continue;
        changed.push_back(&site);
    }
    if (changed.empty())
        return result;

    const std::string& encoding = offsets_.encoding();
    if (!splices_byte_for_byte(encoding))
        return whole("its encoding " + encoding + " cannot be written back byte for byte");
    std::optional<std::string> open = encode_text("<", encoding);
    std::optional<std::string> close = encode_text(">", encoding);
    if (!open || !close || open->empty() || close->empty())
        return whole("its encoding " + encoding + " cannot be written back byte for byte");

    std::sort(changed.begin(), changed.end(),
              [](const Site* a, const Site* b) { return a->span.begin < b->span.begin; });
    const std::string& original = offsets_.bytes();
    std::string element;
    size_t kept_from = 0;
    for (const Site* site : changed) {
        const ByteSpan& span = site->span;
        // Spans come from the parser; these checks only guard against a position that does
        // not fall on the element's first and last characters.
        if (span.begin < kept_from || span.end > original.size() ||
            span.end < span.begin + open->size() + close->size() ||
            !starts_with(original, span.begin, *open) ||
            !starts_with(original, span.end - close->size(), *close))
            return whole("an element's place in the file could not be told");
        result.bytes.append(original, kept_from, span.begin - kept_from);
        element.clear();
        if (site->current != nullptr && !serialize_node(doc_, site->current, encoding, element))
            return whole("a replaced element cannot be written in the file's encoding");
        result.bytes += element;
        result.splices.push_back({span, element.size()});
        kept_from = span.end;
    }
    result.bytes.append(original, kept_from, std::string::npos);
    result.kind = Outcome::SPLICED;
    return result;
}

} // namespace pellux::linkaudit
