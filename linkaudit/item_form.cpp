#include "linkaudit/item_form.hpp"

#include "core/xml/saved_form.hpp"
#include "linkaudit/format_keeper.hpp"
#include "linkaudit/identity.hpp"

namespace pellux::linkaudit {
namespace {

// Names and contents cannot hold a NUL character, so each ends with one; every token starts
// with a tag character, so no two different sequences of tokens give the same form.
void put(std::string& out, const xmlChar* text) {
    if (text != nullptr)
        out += reinterpret_cast<const char*>(text);
    out += '\0';
}

void put_namespace(std::string& out, const xmlNs* ns) {
    if (ns == nullptr) {
        out += '-';
        return;
    }
    out += 'n';
    put(out, ns->href);
    put(out, ns->prefix);
}

// The value of an attribute as its form: its text, which the parser gives as text nodes
// (joined, they are written as one); false for an entity reference in it. Text written
// unescaped (a parsed document has none) could not be told from escaped text by its form.
// (A false answer discards the whole form, so the parts go straight to `out`.)
bool put_value(std::string& out, const xmlAttr* attr) {
    for (const xmlNode* part = attr->children; part != nullptr; part = part->next) {
        if (part->type != XML_TEXT_NODE || written_unescaped(part))
            return false;
        if (part->content != nullptr)
            out += reinterpret_cast<const char*>(part->content);
    }
    out += '\0';
    return true;
}

// Appends the form of `node`; `named` is false for the replaced item itself, whose name the
// copy does not keep. False when the node cannot be judged by its form.
bool put_node(std::string& out, const xmlNode* node, Likeness likeness, bool named) {
    switch (node->type) {
    case XML_ELEMENT_NODE: {
        if (named && reference_kind(node) != Kind::NONE)
            return false;
        if (likeness == Likeness::EXACT && (node->ns != nullptr || node->nsDef != nullptr))
            return false;
        out += '<';
        put(out, named ? node->name : nullptr);
        put_namespace(out, node->ns);
        for (const xmlNs* ns = node->nsDef; ns != nullptr; ns = ns->next) {
            out += 'N';
            put_namespace(out, ns);
        }
        for (const xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next) {
            out += 'A';
            put(out, attr->name);
            put_namespace(out, attr->ns);
            if (!put_value(out, attr))
                return false;
        }
        // Kept out of the place as --keep-format keeps it out: white space between elements
        // (the indentation a copy brings from its source) does not count there.
        bool skip_blanks = likeness == Likeness::IGNORING_INDENTATION && has_element_child(node);
        for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
            if (skip_blanks && child->type == XML_TEXT_NODE && blank_text(child))
                continue;
            if (!put_node(out, child, likeness, true))
                return false;
        }
        out += ')';
        return true;
    }
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
        if (node->type == XML_TEXT_NODE && written_unescaped(node))
            return false;
        out += node->type == XML_TEXT_NODE ? 'T' : node->type == XML_COMMENT_NODE ? 'M' : 'C';
        put(out, node->content);
        return true;
    case XML_PI_NODE:
        out += 'P';
        put(out, node->name);
        put(out, node->content);
        return true;
    default:
        return false;
    }
}

} // namespace

ItemForms item_forms_by_slot(const AddressItems& items, Likeness likeness) {
    ItemForms forms;
    for (size_t slot = 0; slot < items.size(); ++slot) {
        if (items[slot] == nullptr)
            continue;
        std::string form;
        if (put_node(form, items[slot], likeness, false))
            forms[slot] = std::move(form);
    }
    return forms;
}

uint8_t item_mask(const AddressItems& items) {
    uint8_t mask = 0;
    for (size_t slot = 0; slot < items.size(); ++slot) {
        if (items[slot] != nullptr)
            mask = static_cast<uint8_t>(mask | (1u << slot));
    }
    return mask;
}

} // namespace pellux::linkaudit
