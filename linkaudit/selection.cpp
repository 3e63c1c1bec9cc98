#include "linkaudit/selection.hpp"

#include "core/csdb/element_names.hpp"

#include <cstring>

namespace pellux::linkaudit {
namespace {

bool is(const xmlNode* node, const char* name) {
    return std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

bool is_reference(const xmlNode* node, bool external) {
    if (node->ns != nullptr)
        return false;
    return is(node, DATA_MODULE_NAMES.reference.current) ||
           is(node, PUB_MODULE_NAMES.reference.current) ||
           is(node, PUB_MODULE_NAMES.reference.older) ||
           (is(node, DATA_MODULE_NAMES.reference.older) && has_child_element(node)) ||
           (external && is(node, EXTERNAL_PUB_NAMES.reference));
}

} // namespace

bool has_child_element(const xmlNode* node) {
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            return true;
    }
    return false;
}

// libxml2's evaluator answers these unions term by term, walking the whole tree once for
// each and then sorting the merged set into document order; one walk in document order
// gives the same set, each node once.
std::vector<xmlNode*> select_references(xmlDoc* doc, bool content_only, bool external) {
    std::vector<xmlNode*> found;
    if (doc == nullptr)
        return found;
    walk_elements(doc, [&](xmlNode* node, bool in_content) {
        if ((!content_only || in_content) && is_reference(node, external))
            found.push_back(node);
    });
    return found;
}

} // namespace pellux::linkaudit
