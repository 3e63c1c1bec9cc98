/*
 * Holds get_prop and node_content to the text that xmlGetProp yields for the same attribute, and
 * bounds the memory that reading a long value may request. The first test compares the readers on
 * small parsed documents. The second puts counting allocators into libxml2 around two reads, so
 * its order of parse, install, read and restore matters.
 */
#include "core/xml/xml_handles.hpp"
#include "tests/support/xml_fixture.hpp"

#include <gtest/gtest.h>

#include <libxml/xmlmemory.h>

#include <cstdlib>

using namespace pellux;
using pellux::test::element;
using pellux::test::parse;

namespace {

const char* const subset = "<!DOCTYPE r [<!ENTITY a 'A'><!ENTITY n '&a;-&a;'>"
                           "<!ATTLIST e d CDATA 'default'>]>";

} // namespace

TEST(AttributeValue, SameTextAsLibxml2) {
    // With the entities of the subset the fifth value must read as 1A2A-A3, since n itself refers
    // to a twice.
    const char* const values[] = {"plain", "", "x&amp;y&#65;", "&a;", "1&a;2&n;3", "&n;&n;"};
    for (const char* value : values) {
        XmlDoc doc = parse(std::string(subset) + "<r><e v='" + value + "'/></r>");
        xmlNode* e = element(doc.get(), "e");
        std::optional<std::string> expected = take_text(xmlGetProp(e, to_xml("v")));
        EXPECT_EQ(get_prop(e, "v"), expected) << value;
        EXPECT_EQ(node_content(reinterpret_cast<xmlNode*>(e->properties)), expected) << value;
        // No e in these documents writes d, so its value comes from the ATTLIST default.
        EXPECT_EQ(get_prop(e, "d"), take_text(xmlGetProp(e, to_xml("d")))) << value;
        EXPECT_EQ(get_prop(e, "none"), std::nullopt);
    }
    // The name is compared without its namespace, as xmlGetProp compares it.
    XmlDoc doc = parse("<r xmlns:p='urn:p'><e p:v='namespaced'/></r>");
    EXPECT_EQ(get_prop(element(doc.get(), "e"), "v"), "namespaced");
    EXPECT_EQ(get_prop(nullptr, "v"), std::nullopt);
}

namespace {

// Sums the sizes asked for and subtracts nothing on free, so it measures traffic, not peak use.
size_t requested = 0;
void* counting_malloc(size_t size) {
    requested += size;
    return std::malloc(size);
}
void* counting_realloc(void* p, size_t size) {
    requested += size;
    return std::realloc(p, size);
}

} // namespace

TEST(AttributeValue, ManyEntityReferencesCostLinearMemoryTraffic) {
    // libxml2 appends each piece to a fresh copy of the whole: for n pieces it asks for about
    // n * n / 2 bytes in all. Reading in one buffer asks libxml2 for nothing.
    const size_t pieces = 20000;
    std::string value;
    for (size_t i = 0; i < pieces; ++i)
        value += "&a;";
    XmlDoc doc = parse(std::string(subset) + "<r><e v='" + value + "'/></r>");
    xmlNode* e = element(doc.get(), "e");
    xmlFreeFunc free_fn;
    xmlMallocFunc malloc_fn;
    xmlReallocFunc realloc_fn;
    xmlStrdupFunc strdup_fn;
    ASSERT_EQ(xmlMemGet(&free_fn, &malloc_fn, &realloc_fn, &strdup_fn), 0);
    requested = 0;
    // Installed after the parse, so that the document's own allocations stay out of the sum.
    xmlMemSetup(free_fn, counting_malloc, counting_realloc, strdup_fn);
    std::optional<std::string> by_name = get_prop(e, "v");
    std::optional<std::string> by_node = node_content(reinterpret_cast<xmlNode*>(e->properties));
    xmlMemSetup(free_fn, malloc_fn, realloc_fn, strdup_fn);
    EXPECT_EQ(by_name, std::string(pieces, 'A'));
    EXPECT_EQ(by_node, by_name);
    // The bound is 2,000,000 bytes, where a fresh copy per piece would ask for about 200,000,000.
    EXPECT_LT(requested, 100 * pieces);
}
