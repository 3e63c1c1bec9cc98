#include "linkaudit/format_keeper.hpp"

#include "core/xml/encoding.hpp"
#include "core/xml/serialize.hpp"
#include "linkaudit/identity.hpp"
#include "linkaudit/update.hpp"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace pellux::linkaudit {
namespace {

bool is_xml_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The next child from `child` on that counts in a comparison: white-space text between
// elements (the indentation a copy brings from its source) does not.
const xmlNode* counted(const xmlNode* child, bool between_elements) {
    while (child != nullptr && between_elements && child->type == XML_TEXT_NODE &&
           blank_text(child))
        child = child->next;
    return child;
}

bool same_namespace(const xmlNs* a, const xmlNs* b) {
    if (a == nullptr || b == nullptr)
        return a == b;
    return xmlStrEqual(a->href, b->href) && xmlStrEqual(a->prefix, b->prefix);
}

bool same_value(const xmlAttr* a, const xmlAttr* b) {
    const xmlNode* x = a->children;
    const xmlNode* y = b->children;
    if (x != nullptr && y != nullptr && x->next == nullptr && y->next == nullptr &&
        x->type == XML_TEXT_NODE && y->type == XML_TEXT_NODE)
        return xmlStrEqual(x->content, y->content);
    XmlText u(xmlNodeGetContent(reinterpret_cast<const xmlNode*>(a)));
    XmlText v(xmlNodeGetContent(reinterpret_cast<const xmlNode*>(b)));
    return xmlStrEqual(u.get(), v.get());
}

// Whether `a` and `b` (taken as named `b_name` when it is given) mean the same, but for
// white-space text between elements and for how the same characters are written (quotes,
// character references, an empty element's form).
bool same_but_blanks(const xmlNode* a, const xmlNode* b, const xmlChar* b_name = nullptr) {
    if (a->type != b->type)
        return false;
    switch (a->type) {
    case XML_ELEMENT_NODE: {
        if (!xmlStrEqual(a->name, b_name != nullptr ? b_name : b->name) ||
            !same_namespace(a->ns, b->ns))
            return false;
        const xmlNs* m = a->nsDef;
        const xmlNs* n = b->nsDef;
        for (; m != nullptr && n != nullptr; m = m->next, n = n->next) {
            if (!same_namespace(m, n))
                return false;
        }
        if (m != n)
            return false;
        const xmlAttr* p = a->properties;
        const xmlAttr* q = b->properties;
        for (; p != nullptr && q != nullptr; p = p->next, q = q->next) {
            if (!xmlStrEqual(p->name, q->name) || !same_namespace(p->ns, q->ns) ||
                !same_value(p, q))
                return false;
        }
        if (p != q)
            return false;
        bool a_between = has_element_child(a), b_between = has_element_child(b);
        const xmlNode* x = counted(a->children, a_between);
        const xmlNode* y = counted(b->children, b_between);
        for (; x != nullptr && y != nullptr;
             x = counted(x->next, a_between), y = counted(y->next, b_between)) {
            if (!same_but_blanks(x, y))
                return false;
        }
        return x == y;
    }
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
        return xmlStrEqual(a->content, b->content);
    case XML_PI_NODE:
        return xmlStrEqual(a->name, b->name) && xmlStrEqual(a->content, b->content);
    default:
        return false;
    }
}

bool holds_reference(const xmlNode* node) {
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (reference_kind(child) != Kind::NONE || holds_reference(child))
            return true;
    }
    return false;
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

// The first `part` in `s` from `at` on that starts on a code unit of `unit` bytes (the size
// of an encoded line end: UTF-16 and UTF-32 units are not to be split).
size_t find_unit(const std::string& s, const std::string& part, size_t at, size_t unit) {
    for (size_t found; (found = s.find(part, at)) != std::string::npos; at = found + 1) {
        if (found % unit == 0)
            return found;
    }
    return std::string::npos;
}

// `s` with each `from` (a whole encoded character) replaced by `to`.
void replace_all(std::string& s, const std::string& from, const std::string& to) {
    std::string out;
    size_t at = 0;
    for (size_t found; (found = find_unit(s, from, at, from.size())) != std::string::npos;
         at = found + from.size()) {
        out.append(s, at, found - at);
        out += to;
    }
    if (at == 0)
        return;
    out.append(s, at, std::string::npos);
    s = std::move(out);
}

bool starts_with(const std::string& s, size_t at, const std::string& part) {
    return at + part.size() <= s.size() && s.compare(at, part.size(), part) == 0;
}

} // namespace

bool has_element_child(const xmlNode* node) {
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            return true;
    }
    return false;
}

bool blank_text(const xmlNode* text) {
    for (const xmlChar* c = text->content; c != nullptr && *c != 0; ++c) {
        if (!is_xml_space(static_cast<char>(*c)))
            return false;
    }
    return true;
}

FormatKeeper::FormatKeeper(xmlDoc* doc, const SourceOffsets& offsets)
    : doc_(doc), offsets_(offsets), safe_(offsets.usable()) {}

void FormatKeeper::hold(XmlNode node) {
    held_.push_back(std::move(node));
}

void FormatKeeper::give_up(const char* reason) {
    if (safe_)
        safe_ = Cause::because(reason);
}

bool FormatKeeper::inside_current(const xmlNode* node) const {
    for (const xmlNode* up = node; up != nullptr; up = up->parent) {
        if (current_.count(up) != 0)
            return true;
    }
    return false;
}

bool FormatKeeper::inside_pending(const xmlNode* node) const {
    for (const xmlNode* up = node; up != nullptr; up = up->parent) {
        if (pending_at_.count(up) != 0)
            return true;
    }
    return false;
}

void FormatKeeper::drop_pending_within(const xmlNode* node) {
    if (pending_at_.empty())
        return;
    if (auto found = pending_at_.find(node); found != pending_at_.end()) {
        pending_[found->second].old = nullptr;
        pending_at_.erase(found);
    }
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            drop_pending_within(child);
    }
}

bool FormatKeeper::leaves_in_place(xmlNode* old, xmlNode* replacement) {
    // A reference inside old must go with it, as it would without the option (the resolver
    // passes over references that replacements took out).
    if (old == nullptr || old->doc == nullptr || old->doc != doc_ || replacement == nullptr ||
        !safe_ || holds_entity_reference(old) || holds_entity_reference(replacement) ||
        holds_reference(old) || !same_but_blanks(old, replacement, old->name))
        return false;
    if (auto found = pending_at_.find(old); found != pending_at_.end()) {
        pending_[found->second].replacement = replacement; // the last one counts, as when copied
        return true;
    }
    // Without the option old would be a copy's element by now; it means the same.
    if (inside_pending(old->parent)) {
        exact_ = false;
        return true;
    }
    pending_at_[old] = pending_.size();
    pending_.push_back({old, replacement});
    return true;
}

void FormatKeeper::replaced(xmlNode* old, xmlNode* inserted) {
    if (old == nullptr || old->doc == nullptr || old->doc != doc_)
        return;
    replaced_any_ = true;
    // Replacements left out within old, or of old itself, are made void: old goes.
    drop_pending_within(old);
    if (inside_pending(old->parent))
        exact_ = false;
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
    bool comparable = true;
    // Earlier sites inside this element go with it; as the element is no longer as it was
    // read, its new form is written whatever it is. Elements nest or stand apart, so those
    // are the sites that begin within its bytes.
    for (auto inner = site_at_.lower_bound(span->begin);
         inner != site_at_.end() && inner->first < span->end;) {
        if (const xmlNode* current = sites_[inner->second].current)
            current_.erase(current);
        comparable = false;
        inner = site_at_.erase(inner);
    }
    // Its copies are written as it was laid out; an element without element children, or
    // one written on a line, has its copies written on its line.
    sites_.push_back({*span, comparable ? XmlNode(xmlCopyNode(old, 1)) : XmlNode(), inserted,
                      layout_of(old).value_or(Layout{})});
    site_at_[span->begin] = sites_.size() - 1;
    if (inserted != nullptr)
        current_[inserted] = sites_.size() - 1;
}

void FormatKeeper::complete_whole_write() {
    // Made as without the option: watched by no one.
    RemovedNodes removed;
    for (const Pending& pending : pending_) {
        if (pending.old != nullptr)
            replace_node(pending.old, pending.replacement, removed, nullptr);
    }
    pending_.clear();
    pending_at_.clear();
}

FormatKeeper::Outcome FormatKeeper::outcome() {
    Outcome result;
    auto whole = [&](std::string reason) {
        complete_whole_write();
        result.kind = Outcome::WHOLE;
        result.bytes.clear();
        result.splices.clear();
        result.reason = std::move(reason);
        return result;
    };
    // Nothing replaced: the file's own bytes are the document, whether or not its places in
    // them could be told.
    if (!replaced_any_ && offsets_.complete())
        return result;
    if (!safe_)
        return whole(safe_.reason());

    // In document order: the sites not removed, by where they begin.
    std::vector<const Site*> changed;
    for (const auto& [begin, index] : site_at_) {
        const Site& site = sites_[index];
        if (site.current != nullptr && site.original &&
            same_but_blanks(site.original.get(), site.current))
            continue;
        changed.push_back(&site);
    }
    if (changed.empty())
        return result;

    const std::string& encoding = offsets_.encoding();
    if (!splices_byte_for_byte(encoding))
        return whole("its encoding " + encoding + " cannot be written back byte for byte");
    Expected<std::string> open = encode_text("<", encoding);
    Expected<std::string> close = encode_text(">", encoding);
    if (!open || !close || open->empty() || close->empty())
        return whole("its encoding " + encoding + " cannot be written back byte for byte");

    const std::string& original = offsets_.bytes();
    // A file whose first line ends in CRLF gets its new lines so ended too (the parser gave
    // them as LF; a CR itself is written as a character reference, so every LF written is a
    // line end).
    Expected<std::string> lf = encode_text("\n", encoding);
    Expected<std::string> crlf = encode_text("\r\n", encoding);
    bool crlf_lines = false;
    if (lf && crlf && !lf->empty()) {
        size_t first = find_unit(original, *lf, 0, lf->size());
        crlf_lines =
            first != std::string::npos && first >= crlf->size() - lf->size() &&
            original.compare(first - (crlf->size() - lf->size()), crlf->size(), *crlf) == 0;
    }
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
        // The copy is laid out as the element it replaces was, in a copy of its own, so the
        // document stays as the whole write would write it.
        xmlNode* written = site->current;
        XmlNode laid;
        if (written != nullptr && without_namespaces(written)) {
            laid.reset(xmlDocCopyNode(written, doc_, 1));
            if (laid) {
                lay_out(laid.get(), site->layout);
                written = laid.get();
            }
        }
        if (written != nullptr && !serialize_node(doc_, written, encoding, element))
            return whole("a replaced element cannot be written in the file's encoding");
        if (crlf_lines)
            replace_all(element, *lf, *crlf);
        result.bytes += element;
        result.splices.push_back({span, element.size()});
        kept_from = span.end;
    }
    result.bytes.append(original, kept_from, std::string::npos);
    result.kind = Outcome::SPLICED;
    return result;
}

} // namespace pellux::linkaudit
