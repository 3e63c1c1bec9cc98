/*
 * Parses XML held in memory with libxml2 and finds elements by name; a node found belongs to its
 * document and is valid only while that lives.
 */
#include "tests/support/xml_fixture.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace pellux::test {

XmlDoc parse(const std::string& text) {
    XmlDoc doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), "test.xml", nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    EXPECT_TRUE(doc) << "not well-formed:\n" << text;
    return doc;
}

namespace {
xmlNode* search(xmlNode* node, const char* name) {
    for (; node != nullptr; node = node->next) {
        if (node->type == XML_ELEMENT_NODE &&
            std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0)
            return node;
        // Children come before the next sibling, which gives document order: a match nested in the
        // first child wins over one in the second.
        if (xmlNode* found = search(node->children, name))
            return found;
    }
    return nullptr;
}
} // namespace

xmlNode* element(xmlDoc* doc, const char* name) {
    return doc ? search(xmlDocGetRootElement(doc), name) : nullptr;
}

} // namespace pellux::test
