#include "citations/lister.hpp"

#include "citations/citations.hpp"
#include "core/codes.hpp"
#include "core/frame.hpp"
#include "core/standard_output.hpp"
#include "core/xml_io.hpp"
#include "core/xpath.hpp"

#include <cstdio>
#include <cstring>

namespace pellux::citations {
namespace {

const XPathExpr& content_expr() {
    static const XPathExpr expr("//content|//dmlContent|//dml");
    return expr;
}

// Element references below the context node; infoEntityIdent and boardno attributes anywhere
// in the document, whatever the context.
const XPathExpr& references_expr() {
    static const XPathExpr expr(
        ".//dmRef|.//refdm|.//addresdm|.//pmRef|.//refpm|.//infoEntityRef|//@infoEntityIdent|"
        "//@boardno|.//commentRef");
    return expr;
}

} // namespace

ReferenceLister::ReferenceLister(const CitationSettings& settings, std::string directory)
    : settings_(settings), directory_(std::move(directory)) {}

void ReferenceLister::list_references(const std::string& source) {
    XmlDoc doc = read_xml(source, XML_PARSE_NONET);
    list_document(doc.get(), source);
}

void ReferenceLister::list_document(xmlDoc* doc, const std::string& source) {
    if (doc == nullptr)
        return;
    xmlNode* context = settings_.content_only ? first_xpath_node(doc, nullptr, content_expr())
                                              : xmlDocGetRootElement(doc);
    XPathObject result = eval_xpath(doc, context, references_expr());
    for (xmlNode* node : nodes_of(result))
        report_reference(node, source);
}

void ReferenceLister::report_reference(xmlNode* node, const std::string& source) {
    const char* name = node_name(node);
    auto is = [name](const char* wanted) { return std::strcmp(name, wanted) == 0; };
    if (node->type == XML_ELEMENT_NODE && (is("dmRef") || is("refdm") || is("addresdm")))
        build_dm_ref_code(code_, node, settings_.omit_issue);
    else if (node->type == XML_ELEMENT_NODE && (is("pmRef") || is("refpm")))
        build_pm_ref_code(code_, node, settings_.omit_issue);
    else if (node->type == XML_ELEMENT_NODE && is("infoEntityRef"))
        build_icn_ref_code(code_, node);
    else if (node->type == XML_ELEMENT_NODE && is("commentRef"))
        build_comment_ref_code(code_, node);
    else if (node->type == XML_ATTRIBUTE_NODE && (is("infoEntityIdent") || is("boardno")))
        build_icn_ref_code(code_, node);
    else
        return;

    if (settings_.codes_only) {
        print_line(source, code_);
        return;
    }
    // An empty code (an empty infoEntityIdent or boardno) names no object; as a prefix it
    // would match the first entry read, usually ".".
    std::optional<std::string> file;
    if (!code_.empty())
        file = directory_.find(code_);
    if (file)
        print_line(source, *file);
    else if (!settings_.quiet)
        report_unmatched(source, code_);
}

void ReferenceLister::print_line(const std::string& source, const std::string& text) {
    if (settings_.show_source)
        std::printf("%s: %s\n", source.c_str(), text.c_str());
    else
        std::printf("%s\n", text.c_str());
}

void ReferenceLister::report_unmatched(const std::string& source, const std::string& code) {
    // Keep the streams in order for a reader that merges them.
    flush_standard_output();
    if (settings_.show_source)
        print_error(TOOL_NAME, "%s: Unmatched reference: %s\n", source.c_str(), code.c_str());
    else
        print_error(TOOL_NAME, "Unmatched reference: %s\n", code.c_str());
}

} // namespace pellux::citations
