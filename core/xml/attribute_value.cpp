#include "core/xml/attribute_value.hpp"

#include "core/xml/xml_handles.hpp"

#include <libxml/entities.h>

namespace pellux {
namespace {

// What xmlNodeListGetString(doc, node, 1) gives, appended to `out`: an entity reference
// stands for its entity's content, an undeclared one for its own text.
void append_list(std::string& out, const xmlDoc* doc, const xmlNode* node) {
    for (; node != nullptr; node = node->next) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            if (node->content != nullptr)
                out += reinterpret_cast<const char*>(node->content);
        } else if (node->type == XML_ENTITY_REF_NODE) {
            xmlEntity* entity = xmlGetDocEntity(const_cast<xmlDoc*>(doc), node->name);
            if (entity != nullptr)
                append_list(out, doc, entity->children);
            else if (node->content != nullptr)
                out += reinterpret_cast<const char*>(node->content);
        }
    }
}

} // namespace

std::optional<std::string> attribute_value(const xmlAttr* attribute) {
    if (attribute == nullptr)
        return std::nullopt;
    const xmlNode* first = attribute->children;
    if (first != nullptr && first->next == nullptr &&
        (first->type == XML_TEXT_NODE || first->type == XML_CDATA_SECTION_NODE)) {
        if (first->content == nullptr)
            return std::nullopt;
        return std::string(reinterpret_cast<const char*>(first->content));
    }
    std::string value;
    append_list(value, attribute->doc, first);
    return value;
}

std::optional<std::string> element_attribute(const xmlNode* node, const char* name) {
    xmlAttr* found = xmlHasProp(node, reinterpret_cast<const xmlChar*>(name));
    if (found == nullptr)
        return std::nullopt;
    if (found->type == XML_ATTRIBUTE_NODE)
        return attribute_value(found);
    // A default value from the DTD: one string, which libxml2 copies whole.
    return take_text(xmlGetProp(node, reinterpret_cast<const xmlChar*>(name)));
}

} // namespace pellux
