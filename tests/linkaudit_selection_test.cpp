// The reference selection gives exactly the nodes that its XPath expressions select.
#include "core/xml/xpath.hpp"
#include "linkaudit/selection.hpp"
#include "tests/support/xml_fixture.hpp"

#include <gtest/gtest.h>

using namespace pellux;
using namespace pellux::linkaudit;

// Runs both selections over one document full of near misses, such as prefixed names, DMREF in
// capitals, a refdm with only text or a comment, and content nested in content. The vectors are
// compared whole, so order and repeats count as well as membership.
TEST(LinkauditSelection, SameNodesAsTheXPathExpressions) {
    XmlDoc doc = pellux::test::parse(
        "<?xml version='1.0'?>\n<!DOCTYPE dmodule [<!ENTITY e '<dmRef/>'>]>\n"
        "<dmodule xmlns:x='urn:x'><dmRef/><x:dmRef/><refdm>text only</refdm>"
        "<refdm><x:y/></refdm><refdm/><refdm><!--c--></refdm>"
        "<content><para><dmRef><pmRef/><refdm><avee/></refdm></dmRef></para>"
        "<content><refpm/></content>&e;<externalPubRef/><x:content><dmRef/></x:content>"
        "<content/></content>"
        "<x:content><dmRef/></x:content><pmRef/><DMREF/><externalPubRef><dmRef/>"
        "</externalPubRef><content><refpm/></content></dmodule>");
    ASSERT_TRUE(doc);
    // Here refdm[*] needs a child element, so the refdm holding x:y counts and the empty one does
    // not. The first x:content lies inside a content, so its dmRef counts even with content_only;
    // the later one stands outside.
    struct Case {
        bool content_only, external;
        const char* expr;
    } cases[] = {
        {false, false, "//dmRef|//pmRef|//refdm[*]|//refpm"},
        {false, true, "//dmRef|//refdm[*]|//pmRef|//refpm|//externalPubRef"},
        {true, false, "//content//dmRef|//content//refdm[*]|//content//pmRef|//content//refpm"},
        {true, true,
         "//content//dmRef|//content//refdm[*]|//content//pmRef|//content//refpm|"
         "//content//externalPubRef"},
    };
    for (const Case& c : cases) {
        XPathExpr expr(c.expr);
        std::vector<xmlNode*> expected = nodes_of(eval_xpath_libxml2(doc.get(), nullptr, expr));
        EXPECT_EQ(select_references(doc.get(), c.content_only, c.external), expected) << c.expr;
        // Keeps two empty results from passing as agreement.
        EXPECT_GE(expected.size(), 4u) << c.expr;
    }
    EXPECT_TRUE(select_references(nullptr, false, false).empty());
}
