// XPath and tree lookups shared by the tools.
#pragma once

#include "core/xml/xml_handles.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellux {

// An XPath expression compiled once (xmlXPathCompile) and evaluated many times. Declare
// the ones used per node as function-local statics so each is compiled once per run.
//
// The lookups the tools make per reference are unions of plain steps ("@issueNumber|@issno",
// "dmRefIdent/dmCode|dmc/avee|avee", ".//dmRef|//@boardno"). Running them through libxml2's
// evaluator costs more than parsing the document, so such expressions are also kept in a
// parsed form and answered by walking the tree directly, with the node tests, axes and
// document order of XPath 1.0 as libxml2 implements them. Anything else (predicates,
// functions, wildcards, prefixes) goes to libxml2.
class XPathExpr {
  public:
    explicit XPathExpr(const char* expr);
    ~XPathExpr();
    XPathExpr(const XPathExpr&) = delete;
    XPathExpr& operator=(const XPathExpr&) = delete;

    // The compiled form; null when the expression does not compile (evaluating it then
    // selects nothing).
    xmlXPathCompExpr* compiled() const { return compiled_.get(); }
    const std::string& text() const { return text_; }

    // One term of a union of plain steps.
    struct Term {
        enum class Kind {
            PATH,              // child steps from the context node, the last may be "@name"
            SELF,              // "self::name"
            DESCENDANT,        // ".//name": elements below the context node
            DOCUMENT_ELEMENT,  // "//name": elements anywhere in the document
            DOCUMENT_ATTRIBUTE // "//@name": attributes of any element of the document
        };
        Kind kind = Kind::PATH;
        std::vector<std::string> steps; // PATH: element names, then the attribute name if any
        bool ends_in_attribute = false;
        std::string name; // the other kinds
    };
    // The parsed form of a union of plain steps, which a walk over another form of a tree
    // (a streamed reference's) answers as the direct walk does.
    struct Plain {
        std::vector<Term> terms;
        // Every term walks the document (or the context node's subtree) to its elements, so
        // the whole node set comes from one walk in document order.
        bool walkable = false;
    };
    // The parsed form, or null when the expression is not a union of plain steps.
    const Plain* plain() const { return plain_.get(); }

  private:
    std::string text_;
    XPathCompExpr compiled_;
    std::unique_ptr<Plain> plain_;
};

// Evaluates `expr` on `doc` with `node` as context node. When doc is null the context node's
// document is used; a node outside any document (a registry entry, say) is still a valid
// context for relative expressions. Returns null when both doc and node are null, when the
// expression fails, or on a result that is not a node set; the caller owns the result.
XPathObject eval_xpath(xmlDoc* doc, xmlNode* node, const XPathExpr& expr);

// eval_xpath and first_xpath_node through libxml2's evaluator only, never the direct walk;
// for tests that hold the two to the same answers.
XPathObject eval_xpath_libxml2(xmlDoc* doc, xmlNode* node, const XPathExpr& expr);
xmlNode* first_xpath_node_libxml2(xmlDoc* doc, xmlNode* node, const XPathExpr& expr);

// The nodes of an evaluation result in document order; empty for a null or non-node-set
// result. The nodes belong to their document.
std::vector<xmlNode*> nodes_of(const XPathObject& result);

// The first node, in document order, that `expr` selects; null when it selects none (see
// eval_xpath for doc and node). The node belongs to its document.
xmlNode* first_xpath_node(xmlDoc* doc, xmlNode* node, const XPathExpr& expr);

// The text content of first_xpath_node's result (an attribute's value, an element's joined
// descendant text); nullopt when no node is selected.
std::optional<std::string> first_xpath_text(xmlDoc* doc, xmlNode* node, const XPathExpr& expr);

// The first direct child of `parent` whose name equals `name` byte for byte, whatever its
// node type; null when parent is null or no child has that name.
xmlNode* find_child(const xmlNode* parent, const char* name);

} // namespace pellux
