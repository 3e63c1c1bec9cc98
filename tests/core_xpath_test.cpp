/*
 * Checks which node the XPath lookups pick when several match, what they give when nothing can
 * match, and that a child lookup stops at direct children. Small literal documents are parsed and
 * one lookup's node, name or text is compared with the expected one. Most lookups run from a
 * context node or a document alone, so both ways in are covered.
 */
#include "core/xml/xpath.hpp"
#include "tests/support/xml_fixture.hpp"

#include <gtest/gtest.h>

using namespace pellux;
using pellux::test::element;
using pellux::test::parse;

// The union names dmAddress first, but pmAddress stands first in the document and must win; a
// search that took the terms one by one would return dmAddress.
TEST(FirstXPathNode, UnionGivesFirstInDocumentOrder) {
    XmlDoc doc = parse("<r><pmAddress/><dmAddress/></r>");
    static const XPathExpr expr("//dmAddress|//dmaddres|//pmAddress|//pmaddres");
    xmlNode* found = first_xpath_node(doc.get(), nullptr, expr);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(node_name(found), "pmAddress");
}

// Attributes come before children in document order, so "A" is found although the union names
// modelic first.
TEST(FirstXPathNode, AttributeBeforeChildElement) {
    XmlDoc doc = parse("<r><c modelIdentCode='A'><modelic>B</modelic></c></r>");
    static const XPathExpr expr("modelic|@modelIdentCode");
    EXPECT_EQ(first_xpath_text(nullptr, element(doc.get(), "c"), expr), "A");
}

TEST(FirstXPathNode, NothingWithoutDocumentOrNode) {
    static const XPathExpr expr("//a");
    EXPECT_EQ(first_xpath_node(nullptr, nullptr, expr), nullptr);
    EXPECT_EQ(first_xpath_text(nullptr, nullptr, expr), std::nullopt);
}

TEST(FirstXPathNode, FindsPartsOfNodesOutsideAnyDocument) {
    // The checker's registry holds copies of address elements that belong to no document.
    XmlDoc doc = parse("<dmAddress><dmIdent><dmCode modelIdentCode='EX'/></dmIdent></dmAddress>");
    XmlNode holder(xmlNewNode(nullptr, to_xml("addresses")));
    // The 1 copies attributes and descendants too, and must happen before the document is freed;
    // the holder then owns the copy.
    xmlNode* copy = xmlCopyNode(xmlDocGetRootElement(doc.get()), 1);
    xmlAddChild(holder.get(), copy);
    doc.reset();
    static const XPathExpr ident("dmIdent|self::dmaddres");
    static const XPathExpr code("dmCode/@modelIdentCode");
    xmlNode* found = first_xpath_node(nullptr, copy, ident);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(first_xpath_text(nullptr, found, code), "EX");
}

// count(//r) is valid but gives a number, and "//[" is no expression at all; both must end in
// null.
TEST(FirstXPathNode, NonNodeSetAndBadExpressionsGiveNone) {
    XmlDoc doc = parse("<r/>");
    EXPECT_EQ(first_xpath_node(doc.get(), nullptr, XPathExpr("count(//r)")), nullptr);
    EXPECT_EQ(first_xpath_node(doc.get(), nullptr, XPathExpr("//[")), nullptr);
}

TEST(FindChild, FirstDirectChildOnly) {
    XmlDoc doc = parse("<i><x><language n='deep'/></x><language n='1'/><language n='2'/></i>");
    xmlNode* i = xmlDocGetRootElement(doc.get());
    EXPECT_EQ(get_prop(find_child(i, "language"), "n"), "1");
    // From x, two steps along the siblings reach the language with n='2', which has no children;
    // its siblings must not be found.
    EXPECT_EQ(find_child(element(doc.get(), "x")->next->next, "language"), nullptr);
    EXPECT_EQ(find_child(nullptr, "language"), nullptr);
    EXPECT_EQ(find_child(i, "Language"), nullptr);
}
