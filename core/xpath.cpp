/*
 * Runs compiled XPath expressions through libxml2 and hands back node sets, a first node or its
 * text. Each lookup by expression ends in eval_xpath, which points one shared context at the
 * caller's document and node for the length of a single evaluation. Evaluations must therefore not
 * overlap, across threads included.
 */
#include "xpath.hpp"

#include <cstring>

namespace pellux {

XPathExpr::XPathExpr(const char* expr)
    : text_(expr), compiled_(xmlXPathCompile(to_xml(expr))) {}

namespace {

// One evaluation context for the whole run: making a context registers every XPath
// function in a fresh hash table, which would cost more than most of our lookups.
xmlXPathContext* shared_context() {
    // Built on the first call; if creation fails, the null stays for the whole run and every
    // evaluation returns null.
    static XPathContext context = [] {
        XPathContext c(xmlXPathNewContext(nullptr));
        if (c)
            xmlXPathContextSetCache(c.get(), 1, -1, 0);
        return c;
    }();
    return context.get();
}

} // namespace

XPathObject eval_xpath(xmlDoc* doc, xmlNode* node, const XPathExpr& expr) {
    if (doc == nullptr && node == nullptr)
        return nullptr;
    if (doc == nullptr)
        doc = node->doc;
    xmlXPathContext* context = shared_context();
    if (context == nullptr || expr.compiled() == nullptr)
        return nullptr;
    context->doc = doc;
    context->node = node;
    XPathObject result(xmlXPathCompiledEval(expr.compiled(), context));
    // The context outlives the caller's document, so it must not keep pointers into a tree that
    // may be freed before the next evaluation.
    context->doc = nullptr;
    context->node = nullptr;
    // An expression such as count(a) yields a number, so it ends here as null, as a failed
    // evaluation does.
    if (!result || result->type != XPATH_NODESET)
        return nullptr;
    return result;
}

std::vector<xmlNode*> nodes_of(const XPathObject& result) {
    std::vector<xmlNode*> out;
    if (!result || result->type != XPATH_NODESET || result->nodesetval == nullptr)
        return out;
    const xmlNodeSet* set = result->nodesetval;
    out.reserve(static_cast<size_t>(set->nodeNr));
    for (int i = 0; i < set->nodeNr; ++i)
        out.push_back(set->nodeTab[i]);
    return out;
}

xmlNode* first_xpath_node(xmlDoc* doc, xmlNode* node, const XPathExpr& expr) {
    XPathObject result = eval_xpath(doc, node, expr);
    if (!result || result->nodesetval == nullptr || result->nodesetval->nodeNr < 1)
        return nullptr;
    return result->nodesetval->nodeTab[0];
}

std::optional<std::string> first_xpath_text(xmlDoc* doc, xmlNode* node, const XPathExpr& expr) {
    return node_content(first_xpath_node(doc, node, expr));
}

// Compares the name without its prefix, so "b" finds <x:b>; "text" can return a text node, since
// libxml2 gives those that name.
xmlNode* find_child(const xmlNode* parent, const char* name) {
    if (parent == nullptr)
        return nullptr;
    for (xmlNode* child = parent->children; child != nullptr; child = child->next) {
        if (child->name != nullptr &&
            std::strcmp(reinterpret_cast<const char*>(child->name), name) == 0)
            return child;
    }
    return nullptr;
}

} // namespace pellux
