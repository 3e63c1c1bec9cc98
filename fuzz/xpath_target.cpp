// The XPath helpers against libxml2's own evaluator. The input's first line is an expression
// and the rest a document: for the document with no context node, for every element of it as
// context node, and for a copy of the root element outside any document (as the checker keeps
// its registry), eval_xpath must select the same nodes in the same order as libxml2 does,
// first_xpath_node the same first node and first_xpath_text the same text. The direct walk
// that answers plain unions is what this holds to libxml2; the expressions the tools use are
// the seeds.
#include "core/xml/xpath.hpp"
#include "fuzz/fuzz_support.hpp"

#include <string>

using namespace pellux;

namespace {

std::optional<std::string> libxml2_content(xmlNode* node) {
    if (node == nullptr)
        return std::nullopt;
    return take_text(xmlNodeGetContent(node));
}

void compare(xmlDoc* doc, xmlNode* node, const XPathExpr& expr) {
    XPathObject ours = eval_xpath(doc, node, expr);
    XPathObject theirs = eval_xpath_libxml2(doc, node, expr);
    FUZZ_CHECK(nodes_of(ours) == nodes_of(theirs));
    xmlNode* first = first_xpath_node(doc, node, expr);
    FUZZ_CHECK(first == first_xpath_node_libxml2(doc, node, expr));
    FUZZ_CHECK(node_content(first) == libxml2_content(first));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setup();
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    size_t end = bytes.find('\n');
    if (end == std::string_view::npos || end > 512)
        return 0;
    std::string text(bytes.substr(0, end));
    if (text.find('\0') != std::string::npos)
        return 0;
    XPathExpr expr(text.c_str());
    XmlDoc doc = fuzz::parse(bytes.substr(end + 1),
                             XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET);
    if (!doc)
        return 0;
    compare(doc.get(), nullptr, expr);
    fuzz::for_each_node(xmlDocGetRootElement(doc.get()), [&](xmlNode* node) {
        if (node->type == XML_ELEMENT_NODE)
            compare(nullptr, node, expr);
    });
    XmlNode copy(xmlCopyNode(xmlDocGetRootElement(doc.get()), 1));
    if (copy) {
        fuzz::for_each_node(copy.get(), [&](xmlNode* node) {
            if (node->type == XML_ELEMENT_NODE)
                compare(nullptr, node, expr);
        });
    }
    return 0;
}
