// A reference as the stream shows it, kept as a few arrays instead of libxml2 nodes: its
// elements, their attributes and their text. A run that writes nothing needs only a
// reference's identity, and building the reference's subtree, walking it and freeing it cost
// more than parsing the whole file did.
#pragma once

#include "core/csdb/codes.hpp"
#include "core/xml/stream_reader.hpp"
#include "core/xml/xpath.hpp"

#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellux::linkaudit {

// One element of a sketch, or one of its attributes: the Node of the tree that
// identify_module_reference reads. All zero is none.
struct SketchNode {
    uint32_t element = 0;   // the element's number in the sketch + 1
    uint32_t attribute = 0; // its attribute's number + 1; 0 for the element itself

    bool operator==(const SketchNode&) const = default;
};

// The elements of one reference, in document order, with the references inside it: what the
// lookups of identify_module_reference and of its code's values (core/csdb/codes.hpp's
// tables) find in its subtree, found alike (the same names, namespaces, document order and
// text).
class ReferenceSketch {
  public:
    using Node = SketchNode;

    // Whether an element is open: the reference has started and not ended.
    bool open() const { return !open_.empty(); }
    size_t size() const { return elements_.size(); }
    // The element started (the first one the reference itself).
    void start(const StreamElement& element);
    // The innermost open element ended.
    void end();
    // Text or CDATA of the innermost open element.
    void text(const xmlChar* text, int length);
    // A reference to the entity `name` of `doc` in the innermost open element: the tree holds
    // a node of that name there, whose text is the entity's.
    void entity(const xmlChar* name, xmlDoc* doc);
    // A processing instruction in the innermost open element, a node named `target`.
    void instruction(const xmlChar* target);
    // The subtree `root`, built below the innermost open element as the tree holds it.
    void add_subtree(const xmlNode* root);
    // Forgets everything, keeping the room.
    void clear();

    // Element number `index`.
    static Node element(size_t index) { return {static_cast<uint32_t>(index + 1), 0}; }
    bool has_child_element(Node node) const;
    // Whether a lookup was asked that the sketch cannot answer as the tree reading would (a
    // term over the whole document, an attribute as context, an expression libxml2 answers,
    // a child by a name that other nodes than elements bear).
    bool refused() const { return refused_; }

    // The lookups of identify_module_reference, answered as on the reference's subtree.
    Node first(Node context, const XPathExpr& expr) const;
    std::optional<std::string> text(Node context, const XPathExpr& expr) const;
    Node child(Node parent, const char* name) const;
    std::optional<std::string> prop(Node node, const char* name) const;
    bool is(Node node, const char* name) const;
    CodeParts code_parts(CodeKind kind, Node ident) const;

  private:
    // A name and its size, which settles most comparisons before a byte is compared.
    struct Name {
        const char* text;
        size_t size;

        bool operator==(std::string_view other) const {
            return size == other.size() && std::memcmp(text, other.data(), size) == 0;
        }
    };
    struct Element {
        Name name;            // as the tree names it (see StreamName::tree_named)
        bool in_no_namespace; // and without a prefix: what an XPath name test matches
        uint32_t end;         // the number after its last descendant
        uint32_t attributes, attributes_end;
        uint32_t text, text_end; // its descendant text in text_
    };
    struct Attribute {
        Name name; // its local name
        bool prefixed;
        bool in_namespace;
        uint32_t value, value_end; // in values_
    };

    const Element& at(Node node) const { return elements_[node.element - 1]; }
    void open_element(const xmlChar* name, bool in_no_namespace, uint32_t first_attribute);
    void add_attribute(const xmlChar* name, bool prefixed, bool in_namespace,
                       std::string_view value);
    void add_node(const xmlNode* node);
    const xmlChar* kept(std::string name);
    bool xpath_named(uint32_t index, std::string_view name) const;
    Node first_on_path(uint32_t from, const XPathExpr::Term& term, size_t step) const;
    Node first_of_term(Node context, const XPathExpr::Term& term) const;

    std::vector<Element> elements_;
    std::vector<Attribute> attributes_;
    std::string values_;
    std::string text_;
    std::vector<uint32_t> open_;
    // The names that are no element's of the parser's (a prefix with no namespace, those of
    // added subtrees, which are freed after).
    std::deque<std::string> names_;
    // The other named children of the elements (entity references, processing instructions):
    // the element's number and the name.
    std::vector<std::pair<uint32_t, std::string>> others_;
    mutable bool refused_ = false;
};

} // namespace pellux::linkaudit
