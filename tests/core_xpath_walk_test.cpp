// The direct tree walk that answers plain expressions must give exactly what libxml2's
// XPath evaluator gives, for every element of a document as context node.
#include "core/xml/xml_io.hpp"
#include "core/xml/xpath.hpp"
#include "tests/support/cli_harness.hpp"
#include "tests/support/xml_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace pellux;

namespace {

// The expressions the tools evaluate, and a few shapes around them.
const char* const expressions[] = {
    "@modelIdentCode|modelic",
    "@systemDiffCode|sdc",
    "@itemLocationCode|itemloc",
    "@learnCode",
    "@extensionProducer|dmeproducer",
    "identExtension|dmcextension",
    "dmCode|.//avee",
    "issueInfo|issno",
    "@issueNumber|@issno",
    "@inWork|@inwork",
    "@languageIsoCode|@language",
    "pmCode|pmc",
    "dmRefIdent/identExtension|dmcextension",
    "dmRefIdent/dmCode|dmc/avee|avee",
    "dmRefIdent/issueInfo|issno",
    "dmRefIdent/language|language",
    "pmRefIdent/identExtension",
    "pmRefIdent/pmCode|pmc",
    "commentRefIdent/commentCode",
    "dmRefIdent|self::refdm",
    "dmIdent|self::dmaddres",
    "pmRefIdent|self::refpm",
    ".//issueInfo|.//issno",
    ".//language",
    "issueInfo|issno",
    "dmAddressItems|self::dmaddres",
    "issueDate|issdate",
    "dmTitle|dmtitle",
    "//content|//dmlContent|//dml",
    "//dmAddress|//dmaddres|//pmAddress|//pmaddres",
    (".//dmRef|.//refdm|.//addresdm|.//pmRef|.//refpm|.//infoEntityRef|//@infoEntityIdent|"
     "//@boardno|.//commentRef"),
    "//externalPubAddress",
    "//@infoEntityIdent|//dmRef|//@boardno|//refdm",
    "//x|//@x",
    "a/b/@c",
    "@href",
    "x|self::x|@x|.//x",
};

// Collects the elements in document order with a stack of its own, so deep nesting costs no
// recursion. A document without a root gives an empty list, as the null pushed at the start is
// skipped.
std::vector<xmlNode*> all_elements(xmlDoc* doc) {
    std::vector<xmlNode*> out;
    std::vector<xmlNode*> stack{xmlDocGetRootElement(doc)};
    while (!stack.empty()) {
        xmlNode* n = stack.back();
        stack.pop_back();
        if (n == nullptr)
            continue;
        if (n->type == XML_ELEMENT_NODE)
            out.push_back(n);
        // Only elements are descended into. The child pointer of an entity reference leads to the
        // entity's declaration, which belongs to the document type and not to this tree.
        if (n->type == XML_ELEMENT_NODE) {
            // Children are pushed last to first so that the first is popped next:
            // <r><a><b/></a><c/></r> gives r, a, b, c.
            for (xmlNode* c = n->last; c != nullptr; c = c->prev)
                stack.push_back(c);
        }
    }
    return out;
}

// Holds both evaluators to the same answers on one document. A failed ASSERT leaves only this
// function, so a caller's loop goes on with its next document.
void expect_same(xmlDoc* doc, const std::string& what) {
    std::vector<xmlNode*> contexts = all_elements(doc);
    // The null entry adds the case where the document is given without a context node.
    contexts.push_back(nullptr);
    for (const char* text : expressions) {
        const XPathExpr expr(text);
        for (xmlNode* context : contexts) {
            // Node pointers are compared, not names or text, so picking another element with the
            // same content counts as a difference.
            ASSERT_EQ(first_xpath_node(doc, context, expr),
                      first_xpath_node_libxml2(doc, context, expr))
                << what << ": " << text << " from " << node_name(context) << " line "
                << (context ? context->line : 0);
        }
        // The lookups above see only the first match; whole results are compared here, from the
        // root and from no context. For "//x|//@x" on the last tricky document that is three
        // nodes: the root's attribute, the x element and its own attribute.
        for (xmlNode* context : {xmlDocGetRootElement(doc), static_cast<xmlNode*>(nullptr)}) {
            ASSERT_EQ(nodes_of(eval_xpath(doc, context, expr)),
                      nodes_of(eval_xpath_libxml2(doc, context, expr)))
                << what << ": " << text;
        }
    }
}

} // namespace

// Each tree makes a plausible shortcut give another node. In the first, "@href" on the outer
// dmCode must pass over xlink:href, though it is written first, and take "plain". In the last, the
// union that starts with //@infoEntityIdent must still give boardno "B0", the earlier attribute of
// p.
TEST(XPathWalk, AgreesWithLibxml2OnTrickyTrees) {
    const char* documents[] = {
        // Namespaced elements and prefixed attributes do not match plain name tests.
        "<dmodule xmlns:xlink='http://www.w3.org/1999/xlink'><x:dmCode xmlns:x='urn:x' "
        "modelIdentCode='NS'/><dmCode xlink:href='h' href='plain' modelIdentCode='A'>"
        "<modelic>B</modelic></dmCode><d xmlns='urn:default'><dmCode modelIdentCode='D'/></d>"
        "</dmodule>",
        // Nested and repeated names, old and new vocabulary mixed, a self-named context.
        "<refdm><refdm><avee><modelic>1</modelic></avee></refdm><dmc><avee><modelic>2</modelic>"
        "</avee></dmc><avee/><issno issno='1'/><issueInfo issueNumber='2'/><language "
        "language='en'/><dmRefIdent><language/><dmCode/></dmRefIdent></refdm>",
        // A document type with entities, entity references, comments, PIs and CDATA.
        "<!DOCTYPE r [<!ENTITY e '<dmRef/>'><!ENTITY t 'text'>]><!-- c --><?pi x?><r>&e;&t;"
        "<![CDATA[<dmRef/>]]><content><dmRef><!-- c --><dmRefIdent/></dmRef>&e;</content>"
        "<x boardno='B1'><graphic infoEntityIdent='ICN-1' boardno='B2'/></x></r>",
        // References everywhere, including at the root and in status sections.
        "<dmRef infoEntityIdent='top'><dml><dmRef/></dml><content><pmRef><refpm/></pmRef>"
        "<commentRef/><infoEntityRef/></content><dmlContent/><a><b c='1'/><b/><b c='2'/></a>"
        "</dmRef>",
        // Unions of "//" terms: the root's attribute first, attributes in their own order
        // whatever the order of the terms, an element before its attributes.
        "<r x='0'><p boardno='B0' infoEntityIdent='I0'/><x x='1'><refdm/></x></r>",
    };
    int i = 0;
    for (const char* text : documents) {
        // XML_PARSE_NOENT is left out, so &e; and &t; stay in the tree as reference nodes, which
        // the walk has to treat as libxml2 does.
        XmlDoc doc(xmlReadMemory(text, static_cast<int>(strlen(text)), "t.xml", nullptr,
                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
        ASSERT_TRUE(doc) << text;
        expect_same(doc.get(), "document " + std::to_string(i++));
    }
}

// Runs the expressions with no document to fall back on: the copied subtree has no owning document
// and hangs below a bare holder element, which frees it.
TEST(XPathWalk, AgreesWithLibxml2OnNodesOutsideAnyDocument) {
    pellux::test::TempDir dir;
    XmlDoc doc = test::parse("<dmaddres><dmc><avee><modelic>A</modelic></avee></dmc>"
                             "<issno issno='1'/><language language='en'/></dmaddres>");
    XmlNode holder(xmlNewNode(nullptr, to_xml("addresses")));
    xmlNode* copy = xmlCopyNode(xmlDocGetRootElement(doc.get()), 1);
    xmlAddChild(holder.get(), copy);
    for (const char* text : expressions) {
        const XPathExpr expr(text);
        // Follows first children down from the copy: dmaddres, dmc, avee, modelic and then the
        // text "A". The last is a context that is not an element, which the document tests do not
        // try.
        for (xmlNode* context = copy; context != nullptr; context = context->children)
            EXPECT_EQ(first_xpath_node(nullptr, context, expr),
                      first_xpath_node_libxml2(nullptr, context, expr))
                << text;
    }
}

TEST(XPathWalk, AgreesWithLibxml2OnTheExampleCsdb) {
    // PELLUX_XPATH_CORPUS names more directories to hold the walk to, such as real data.
    std::vector<std::string> dirs{PELLUX_EXAMPLES_DIR};
    if (const char* extra = std::getenv("PELLUX_XPATH_CORPUS"))
        dirs.push_back(extra);
    int files = 0;
    for (const std::string& dir : dirs) {
        // A name that is not a directory is passed over without failing the test.
        if (!std::filesystem::is_directory(dir))
            continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
            std::string ext = entry.path().extension().string();
            // Only these two spellings of the extension are taken, and a directory with such a
            // name is not read as a document, though its entries are still visited.
            if (!entry.is_regular_file() || (ext != ".XML" && ext != ".xml"))
                continue;
            XmlDoc doc =
                read_xml(entry.path().string(),
                         {.parser = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING})
                    .doc;
            // A file that does not parse leaves no tree to compare, so it is skipped and not
            // counted.
            if (!doc)
                continue;
            ++files;
            expect_same(doc.get(), entry.path().string());
        }
    }
    // Records how many documents were really compared, which tells a full run from one that found
    // no files, since both can pass.
    RecordProperty("files", files);
}
