// Which elements of a target are its references.
#pragma once

#include "core/csdb/element_names.hpp"
#include "core/xml/xml_handles.hpp"

#include <cstring>
#include <vector>

namespace pellux::linkaudit {

// Whether `node` is a content element in no namespace.
inline bool is_content_element(const xmlNode* node) {
    return node->ns == nullptr &&
           std::strcmp(reinterpret_cast<const char*>(node->name), CONTENT) == 0;
}

// Calls visit(element, in_content) for each element of the document tree of `doc` in
// document order, `in_content` telling whether a content element (in no namespace) encloses
// it. Like the XPath descendant axis, the walk visits the elements of the document tree only:
// not the DTD, and not the declarations that entity reference nodes point at. `doc` must not
// be null.
template <class Visit> void walk_elements(xmlDoc* doc, Visit&& visit) {
    // Number of content elements enclosing the current node.
    int content_depth = 0;
    xmlNode* node = doc->children;
    while (node != nullptr) {
        bool descend = false;
        if (node->type == XML_ELEMENT_NODE) {
            visit(node, content_depth > 0);
            descend = node->children != nullptr;
            if (descend && is_content_element(node))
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
            else if (is_content_element(node))
                --content_depth;
        }
        if (node != nullptr)
            node = node->next;
    }
}

// Whether `node` has a child element (a refdm is a reference only then).
bool has_child_element(const xmlNode* node);

// The reference elements of `doc`, in document order: every dmRef, pmRef and refpm, every
// refdm that has a child element, and with `external` every externalPubRef; with
// `content_only` only those below a content element. Names are matched in no namespace, as
// the XPath name tests "//dmRef|//pmRef|//refdm[*]|//refpm" (and "//content//..." for
// content only) do. Empty for a null doc; the nodes belong to doc.
std::vector<xmlNode*> select_references(xmlDoc* doc, bool content_only, bool external);

} // namespace pellux::linkaudit
