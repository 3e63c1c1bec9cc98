// Owning handles for libxml2 resources. Every libxml2 object the tools allocate is held
// by one of these, so no other file calls a libxml2 free function directly.
#pragma once

#include "core/xml/attribute_value.hpp"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>

#include <memory>
#include <optional>
#include <string>

namespace pellux {

// xmlFree is a variable (a function pointer the library may swap), not a function, so it
// cannot be named in decltype(&...) like the others; this functor calls it at free time.
struct XmlFree {
    void operator()(void* p) const noexcept {
        if (p != nullptr)
            xmlFree(p);
    }
};
struct XmlDocFree {
    void operator()(xmlDoc* d) const noexcept { xmlFreeDoc(d); }
};
struct XmlNodeFree {
    void operator()(xmlNode* n) const noexcept { xmlFreeNode(n); }
};
struct XPathContextFree {
    void operator()(xmlXPathContext* c) const noexcept { xmlXPathFreeContext(c); }
};
struct XPathObjectFree {
    void operator()(xmlXPathObject* o) const noexcept { xmlXPathFreeObject(o); }
};
struct XPathCompExprFree {
    void operator()(xmlXPathCompExpr* e) const noexcept { xmlXPathFreeCompExpr(e); }
};
struct XmlParserCtxtFree {
    void operator()(xmlParserCtxt* c) const noexcept { xmlFreeParserCtxt(c); }
};
struct XmlBufferFree {
    void operator()(xmlBuffer* b) const noexcept { xmlBufferFree(b); }
};

using XmlDoc = std::unique_ptr<xmlDoc, XmlDocFree>;
// A node tree that belongs to no document (or has been unlinked from one).
using XmlNode = std::unique_ptr<xmlNode, XmlNodeFree>;
using XmlText = std::unique_ptr<xmlChar, XmlFree>;
using XPathContext = std::unique_ptr<xmlXPathContext, XPathContextFree>;
using XPathObject = std::unique_ptr<xmlXPathObject, XPathObjectFree>;
using XPathCompExpr = std::unique_ptr<xmlXPathCompExpr, XPathCompExprFree>;
using XmlParserCtxt = std::unique_ptr<xmlParserCtxt, XmlParserCtxtFree>;
using XmlBuffer = std::unique_ptr<xmlBuffer, XmlBufferFree>;

// Takes ownership of a libxml2 string and returns it as a std::string, or nullopt when p is
// null.
inline std::optional<std::string> take_text(xmlChar* p) {
    XmlText owned(p);
    if (!owned)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(owned.get()));
}

// The value of attribute `name` of `node` (no namespace test, as xmlGetProp does), or
// nullopt when the node is null or has no such attribute. Linear in the value's pieces.
inline std::optional<std::string> get_prop(const xmlNode* node, const char* name) {
    return element_attribute(node, name);
}

// The text content of `node` (all descendant text for an element, the value for an
// attribute), or nullopt when the node is null.
inline std::optional<std::string> node_content(const xmlNode* node) {
    if (node == nullptr)
        return std::nullopt;
    // An attribute is read in place in one pass (xmlNodeGetContent copies, and appends entity
    // pieces in quadratic time).
    if (node->type == XML_ATTRIBUTE_NODE)
        return attribute_value(reinterpret_cast<const xmlAttr*>(node));
    return take_text(xmlNodeGetContent(node));
}

inline const char* node_name(const xmlNode* node) {
    return node != nullptr && node->name != nullptr ? reinterpret_cast<const char*>(node->name)
                                                    : "";
}

inline const xmlChar* to_xml(const char* s) {
    return reinterpret_cast<const xmlChar*>(s);
}

} // namespace pellux
