// How the parts of a data or publication module code are read from its elements, whatever
// form the elements are held in: libxml2's nodes (codes.cpp), or a reference the checker
// keeps as the stream shows it, without nodes. One reading for both, so that both give the
// same code from the same elements.
//
// A `Tree` gives, for its `Node` (a small value; `Node{}` is none):
//   first(context, expr)  the first node `expr` selects, as first_xpath_node (none for none);
//   text(context, expr)   that node's text content, as first_xpath_text (nullopt for none);
//   child(parent, name)   the first child of that name, as find_child (none for none);
//   prop(node, name)      the attribute's value, as get_prop (nullopt for none);
//   is(node, name)        whether the node is an element of that name, as Names::name.
#pragma once

#include "core/csdb/codes.hpp"
#include "core/csdb/element_names.hpp"
#include "core/xml/xpath.hpp"

#include <deque>
#include <optional>
#include <span>
#include <string>

namespace pellux::code_parts {

inline void append_value(std::string& dst, const std::optional<std::string>& value) {
    dst += value ? *value : NULL_TEXT;
}

// The lookup of each field in both vocabularies ("@modelIdentCode|modelic"), in table order.
// XPathExpr cannot move, and a deque never moves what it holds.
inline std::deque<XPathExpr> field_lookups(std::span<const CodeField> fields) {
    std::deque<XPathExpr> lookups;
    for (const CodeField& field : fields)
        lookups.emplace_back(
            (std::string("@") + field.attribute + "|" + field.older_element).c_str());
    return lookups;
}

inline const std::deque<XPathExpr>& dm_field_lookups() {
    static const std::deque<XPathExpr> lookups = field_lookups(DM_CODE_FIELDS);
    return lookups;
}

inline const std::deque<XPathExpr>& pm_field_lookups() {
    static const std::deque<XPathExpr> lookups = field_lookups(PM_CODE_FIELDS);
    return lookups;
}

template <typename Tree>
void append_body(const Tree& tree, std::string& dst, typename Tree::Node code,
                 std::span<const CodeField> fields, const std::deque<XPathExpr>& lookups) {
    for (size_t i = 0; i < fields.size(); ++i) {
        dst += fields[i].separator;
        append_value(dst, tree.text(code, lookups[i]));
    }
}

// A data module's body is followed by its learn part.
template <typename Tree>
void append_dm_body_and_learn(const Tree& tree, std::string& dst, typename Tree::Node code) {
    append_body(tree, dst, code, DM_CODE_FIELDS, dm_field_lookups());
    static const XPathExpr learn_code("@learnCode");
    static const XPathExpr learn_event_code("@learnEventCode");
    std::optional<std::string> learn = tree.text(code, learn_code);
    std::optional<std::string> event = tree.text(code, learn_event_code);
    if (learn && event) {
        dst += '-';
        dst += *learn;
        dst += *event;
    }
}

template <typename Tree>
void append_dm_extension(const Tree& tree, std::string& dst, typename Tree::Node extension) {
    static const XPathExpr producer("@extensionProducer|dmeproducer");
    static const XPathExpr code("@extensionCode|dmecode");
    append_value(dst, tree.text(extension, producer));
    dst += '-';
    append_value(dst, tree.text(extension, code));
    dst += '-';
}

template <typename Tree>
void append_pm_extension(const Tree& tree, std::string& dst, typename Tree::Node extension) {
    append_value(dst, tree.prop(extension, EXTENSION_PRODUCER));
    dst += '-';
    append_value(dst, tree.prop(extension, EXTENSION_CODE));
    dst += '-';
}

// "_" issue "-" in-work. The older vocabulary's issno defaults its inwork attribute to "00",
// and real Issue 2.x references write <issno issno="001"/>; taking that default keeps those
// references comparable with the addresses and file names they point at. A current issueInfo
// without inWork still gives "(null)".
template <typename Tree> std::string issue_part(const Tree& tree, typename Tree::Node issue) {
    static const XPathExpr number(ISSUE_NUMBER_LOOKUP);
    static const XPathExpr in_work(IN_WORK_LOOKUP);
    std::string part = "_";
    append_value(part, tree.text(issue, number));
    part += '-';
    std::optional<std::string> work = tree.text(issue, in_work);
    if (!work && tree.is(issue, ISSUE.older))
        work = "00";
    append_value(part, work);
    return part;
}

template <typename Tree> std::string language_part(const Tree& tree, typename Tree::Node language) {
    static const XPathExpr code(LANGUAGE_CODE_LOOKUP);
    static const XPathExpr country(COUNTRY_CODE_LOOKUP);
    std::string part = "_";
    append_value(part, tree.text(language, code));
    part += '-';
    append_value(part, tree.text(language, country));
    return part;
}

// The elements of one identity, however they were found.
template <typename Tree> struct IdentElements {
    typename Tree::Node extension{};
    typename Tree::Node code{};
    typename Tree::Node issue{};
    typename Tree::Node language{};
};

template <typename Tree>
IdentElements<Tree> dm_ident_elements(const Tree& tree, typename Tree::Node ident) {
    static const XPathExpr extension(DATA_MODULE_NAMES.extension_lookup);
    static const XPathExpr code(DATA_MODULE_NAMES.code_lookup);
    static const XPathExpr issue(ISSUE_LOOKUP);
    return {tree.first(ident, extension), tree.first(ident, code), tree.first(ident, issue),
            tree.child(ident, LANGUAGE)};
}

template <typename Tree>
IdentElements<Tree> pm_ident_elements(const Tree& tree, typename Tree::Node ident) {
    static const XPathExpr code(PUB_MODULE_NAMES.code_lookup);
    static const XPathExpr issue(ISSUE_LOOKUP);
    return {tree.child(ident, PUB_MODULE_NAMES.extension.current), tree.first(ident, code),
            tree.first(ident, issue), tree.child(ident, LANGUAGE)};
}

// The body of a code none of whose fields is present.
inline std::string null_body(std::span<const CodeField> fields) {
    std::string body;
    for (const CodeField& field : fields)
        body += std::string(field.separator) + NULL_TEXT;
    return body;
}

// The parts of one identity from its elements, however they were found (through an
// identification element or through a reference).
template <typename Tree, typename Extension, typename Body>
CodeParts parts_of(const Tree& tree, const IdentElements<Tree>& e, Extension&& append_extension,
                   Body&& append_body_part) {
    CodeParts parts;
    if (e.extension != typename Tree::Node{})
        append_extension(tree, parts.stem, e.extension);
    append_body_part(tree, parts.stem, e.code);
    if (e.issue != typename Tree::Node{})
        parts.issue = issue_part(tree, e.issue);
    if (e.language != typename Tree::Node{})
        parts.language = language_part(tree, e.language);
    return parts;
}

template <typename Tree> CodeParts dm_parts_of(const Tree& tree, const IdentElements<Tree>& e) {
    return parts_of(
        tree, e, [](const Tree& t, std::string& dst, auto n) { append_dm_extension(t, dst, n); },
        [](const Tree& t, std::string& dst, auto n) { append_dm_body_and_learn(t, dst, n); });
}

template <typename Tree> CodeParts pm_parts_of(const Tree& tree, const IdentElements<Tree>& e) {
    return parts_of(
        tree, e, [](const Tree& t, std::string& dst, auto n) { append_pm_extension(t, dst, n); },
        [](const Tree& t, std::string& dst, auto n) {
            append_body(t, dst, n, PM_CODE_FIELDS, pm_field_lookups());
        });
}

// dm_code_parts and pm_code_parts of codes.hpp, on any tree.
template <typename Tree> CodeParts dm_code_parts_in(const Tree& tree, typename Tree::Node ident) {
    if (ident == typename Tree::Node{})
        return {null_body(DM_CODE_FIELDS), std::nullopt, std::nullopt};
    return dm_parts_of(tree, dm_ident_elements(tree, ident));
}

template <typename Tree> CodeParts pm_code_parts_in(const Tree& tree, typename Tree::Node ident) {
    if (ident == typename Tree::Node{})
        return {null_body(PM_CODE_FIELDS), std::nullopt, std::nullopt};
    return pm_parts_of(tree, pm_ident_elements(tree, ident));
}

// libxml2's nodes as a Tree.
struct NodeTree {
    using Node = xmlNode*;
    Node first(Node context, const XPathExpr& expr) const {
        return first_xpath_node(nullptr, context, expr);
    }
    std::optional<std::string> text(Node context, const XPathExpr& expr) const {
        if (context == nullptr)
            return std::nullopt;
        return first_xpath_text(nullptr, context, expr);
    }
    Node child(Node parent, const char* name) const { return find_child(parent, name); }
    std::optional<std::string> prop(Node node, const char* name) const {
        return get_prop(node, name);
    }
    bool is(Node node, const char* name) const {
        return node != nullptr && node->type == XML_ELEMENT_NODE &&
               std::strcmp(node_name(node), name) == 0;
    }
};

} // namespace pellux::code_parts
