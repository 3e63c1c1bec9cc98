#include "linkaudit/layout.hpp"

#include "linkaudit/format_keeper.hpp"

#include <vector>

namespace pellux::linkaudit {
namespace {

// Whether every text child of `element` is white space, and it has an element child.
bool element_only(const xmlNode* element) {
    bool any = false;
    for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            any = true;
        else if ((child->type == XML_TEXT_NODE && !blank_text(child)) ||
                 child->type == XML_CDATA_SECTION_NODE || child->type == XML_ENTITY_REF_NODE)
            return false;
    }
    return any;
}

std::string text_of(const xmlNode* node) {
    return node != nullptr && node->type == XML_TEXT_NODE && node->content != nullptr
               ? reinterpret_cast<const char*>(node->content)
               : std::string();
}

// What follows the last line end of `blank` (the indentation of the next line).
std::string indentation(const std::string& blank) {
    size_t end = blank.rfind('\n');
    return end == std::string::npos ? std::string() : blank.substr(end + 1);
}

// Puts the text `text` before `node` (or, with `before` null, as the last child of `parent`);
// nothing for an empty text.
void put_text(xmlNode* parent, xmlNode* before, const std::string& text) {
    if (text.empty())
        return;
    xmlNode* made = xmlNewDocText(parent->doc, to_xml(text.c_str()));
    if (made == nullptr)
        return;
    xmlNode* put = before != nullptr ? xmlAddPrevSibling(before, made) : xmlAddChild(parent, made);
    if (put == nullptr) {
        XmlNode discard(made);
    }
}

// The layout one level below an element laid out as `outer`.
Layout deeper(const Layout& outer) {
    if (!outer.own_lines)
        return outer;
    std::string child = indentation(outer.before_first);
    std::string closing = indentation(outer.after_last);
    std::string step =
        child.size() > closing.size() && child.compare(0, closing.size(), closing) == 0
            ? child.substr(closing.size())
            : std::string("  ");
    Layout inner;
    inner.own_lines = true;
    inner.before_first = "\n" + child + step;
    inner.between = inner.before_first;
    inner.after_last = "\n" + child;
    return inner;
}

} // namespace

std::optional<Layout> layout_of(const xmlNode* element) {
    if (element == nullptr || !element_only(element))
        return std::nullopt;
    Layout layout;
    const xmlNode* first = nullptr;
    const xmlNode* last = nullptr;
    for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        if (first == nullptr) {
            first = child;
            layout.before_first = text_of(child->prev);
        } else if (last == first) {
            layout.between = text_of(child->prev);
        }
        last = child;
    }
    layout.after_last = text_of(last->next);
    layout.own_lines = layout.before_first.find('\n') != std::string::npos;
    if (layout.between.empty()) {
        // Built in place: g++ 12 warns of an overlap that cannot be in "\n" + a string
        // (-Wrestrict, a false alarm of its Release optimiser).
        layout.between = indentation(layout.before_first);
        layout.between.insert(layout.between.begin(), '\n');
    }
    return layout;
}

void lay_out(xmlNode* copy, const Layout& layout) {
    if (copy == nullptr || !element_only(copy))
        return;
    std::vector<xmlNode*> elements;
    for (xmlNode* child = copy->children; child != nullptr;) {
        xmlNode* next = child->next;
        if (child->type == XML_TEXT_NODE) {
            xmlUnlinkNode(child);
            XmlNode gone(child);
        } else if (child->type == XML_ELEMENT_NODE) {
            elements.push_back(child);
        }
        child = next;
    }
    Layout inner = deeper(layout);
    for (size_t i = 0; i < elements.size(); ++i) {
        if (layout.own_lines)
            put_text(copy, elements[i], i == 0 ? layout.before_first : layout.between);
        lay_out(elements[i], inner);
    }
    if (layout.own_lines)
        put_text(copy, nullptr, layout.after_last);
}

bool without_namespaces(const xmlNode* node) {
    if (node->type != XML_ELEMENT_NODE)
        return true;
    if (node->ns != nullptr || node->nsDef != nullptr)
        return false;
    for (const xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next) {
        if (attr->ns != nullptr)
            return false;
    }
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (!without_namespaces(child))
            return false;
    }
    return true;
}

} // namespace pellux::linkaudit
