#include "linkaudit/selection.hpp"

#include <cstring>

namespace pellux::linkaudit {
namespace {

bool is(const xmlNode* node, const char* name) {
    return std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

bool has_child_element(const xmlNode* node) {
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            return true;
    }
    return false;
}

bool is_reference(const xmlNode* node, bool external) {
    if (node->ns != nullptr)
        return false;
    return is(node, "dmRef") || is(node, "pmRef") || is(node, "refpm") ||
           (is(node, "refdm") && has_child_element(node)) ||
           (external && is(node, "externalPubRef"));
}

} // namespace

// libxml2's evaluator answers these unions term by term, walking the whole tree once for
// each and then sorting the merged set into document order; one walk in document order
// gives the same set, each node once. Like the XPath descendant axis, the walk visits the
// elements of the document tree only: not the DTD, and not the declarations that entity
// reference nodes point at.
std::vector<xmlNode*> select_references(xmlDoc* doc, bool content_only, bool external) {
    std::vector<xmlNode*> found;
    if (doc == nullptr)
        return found;
    // Number of content elements (in no namespace) enclosing the current node.
    int content_depth = 0;
    xmlNode* node = doc->children;
    while (node != nullptr) {
        bool descend = false;
        if (node->type == XML_ELEMENT_NODE) {
            if ((!content_only || content_depth > 0) && is_reference(node, external))
                found.push_back(node);
            descend = node->children != nullptr;
            if (descend && node->ns == nullptr && is(node, "content"))
                ++content_depth;
        }
        if (descend) {
            node = node->children;
            continue;
        }
        // Up to the next node in document order, leaving the content elements passed.
        while (node != nullptr && node->next == nullptr) {
            node = node->parent;
            if (node == nullptr || node->type != XML_ELEMENT_NODE)
                node = nullptr;
            else if (node->ns == nullptr && is(node, "content"))
                --content_depth;
        }
        if (node != nullptr)
            node = node->next;
    }
    return found;
}

} // namespace pellux::linkaudit
