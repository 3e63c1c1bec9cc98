#include "core/xml/xpath.hpp"

#include <libxml/xpathInternals.h>

#include <algorithm>
#include <cstring>

namespace pellux {

using Term = XPathExpr::Term;

namespace {

bool is_name(const std::string& s) {
    if (s.empty())
        return false;
    for (char c : s) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-' || c == '.';
        if (!ok)
            return false;
    }
    // A name may not begin with a digit, '-' or '.', and "." and ".." are steps, not names.
    return !(s[0] >= '0' && s[0] <= '9') && s[0] != '-' && s[0] != '.';
}

std::vector<std::string> split(const std::string& s, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t end = s.find(separator, start);
        parts.push_back(
            s.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

std::unique_ptr<XPathExpr::Plain> parse_plain(const std::string& text) {
    auto plain = std::make_unique<XPathExpr::Plain>();
    plain->walkable = true;
    for (const std::string& raw : split(text, '|')) {
        Term term;
        if (raw.rfind(".//", 0) == 0 && is_name(raw.substr(3))) {
            term.kind = Term::Kind::DESCENDANT;
            term.name = raw.substr(3);
        } else if (raw.rfind("//@", 0) == 0 && is_name(raw.substr(3))) {
            term.kind = Term::Kind::DOCUMENT_ATTRIBUTE;
            term.name = raw.substr(3);
        } else if (raw.rfind("//", 0) == 0 && is_name(raw.substr(2))) {
            term.kind = Term::Kind::DOCUMENT_ELEMENT;
            term.name = raw.substr(2);
        } else if (raw.rfind("self::", 0) == 0 && is_name(raw.substr(6))) {
            term.kind = Term::Kind::SELF;
            term.name = raw.substr(6);
        } else {
            std::vector<std::string> steps = split(raw, '/');
            for (size_t i = 0; i < steps.size(); ++i) {
                std::string step = steps[i];
                bool last = i + 1 == steps.size();
                if (last && !step.empty() && step[0] == '@') {
                    step.erase(0, 1);
                    term.ends_in_attribute = true;
                }
                if (!is_name(step))
                    return nullptr;
                term.steps.push_back(step);
            }
        }
        if (term.kind == Term::Kind::PATH || term.kind == Term::Kind::SELF)
            plain->walkable = false;
        plain->terms.push_back(std::move(term));
    }
    return plain;
}

bool same_name(const xmlChar* a, const std::string& b) {
    // The first byte settles most comparisons of a walk over a whole document.
    return a != nullptr && a[0] == static_cast<xmlChar>(b[0]) &&
           std::strcmp(reinterpret_cast<const char*>(a), b.c_str()) == 0;
}

// XPath name tests without a prefix: an element must be in no namespace; an attribute in no
// namespace or one without a prefix (libxml2's rule).
bool element_named(const xmlNode* node, const std::string& name) {
    return node->type == XML_ELEMENT_NODE && node->ns == nullptr && same_name(node->name, name);
}

bool attribute_matches(const xmlAttr* a, const std::string& name) {
    return (a->ns == nullptr || a->ns->prefix == nullptr) && same_name(a->name, name);
}

xmlNode* attribute_named(const xmlNode* element, const std::string& name) {
    for (xmlAttr* a = element->properties; a != nullptr; a = a->next) {
        if (attribute_matches(a, name))
            return reinterpret_cast<xmlNode*>(a);
    }
    return nullptr;
}

// The next node after `node` in document order within the subtree of `top`, descending
// only into elements (entity references lead to their declarations, which the descendant
// axis does not enter) and passing over document type nodes.
xmlNode* next_in_walk(xmlNode* node, const xmlNode* top) {
    if (node->type == XML_ELEMENT_NODE && node->children != nullptr)
        return node->children;
    while (node != top) {
        if (node->next != nullptr)
            return node->next;
        node = node->parent;
        if (node == nullptr)
            return nullptr;
    }
    return nullptr;
}

xmlNode* first_child_element(const xmlNode* parent, const std::string& name) {
    for (xmlNode* c = parent->children; c != nullptr; c = c->next) {
        if (element_named(c, name))
            return c;
    }
    return nullptr;
}

// The first node of a child path in document order: results under an earlier child come
// before those under a later one, so a depth-first search in order finds it.
xmlNode* first_on_path(xmlNode* from, const Term& term, size_t step) {
    bool last = step + 1 == term.steps.size();
    if (last && term.ends_in_attribute)
        return attribute_named(from, term.steps[step]);
    if (last)
        return first_child_element(from, term.steps[step]);
    for (xmlNode* c = from->children; c != nullptr; c = c->next) {
        if (element_named(c, term.steps[step])) {
            if (xmlNode* found = first_on_path(c, term, step + 1))
                return found;
        }
    }
    return nullptr;
}

xmlNode* first_descendant(xmlNode* top, const std::string& name) {
    if (top->children == nullptr)
        return nullptr;
    for (xmlNode* n = top->children; n != nullptr; n = next_in_walk(n, top)) {
        if (element_named(n, name))
            return n;
    }
    return nullptr;
}

// The document's top-level nodes and everything below them, in document order.
template <typename Visit> void walk_document(xmlDoc* doc, Visit&& visit) {
    xmlNode* top = reinterpret_cast<xmlNode*>(doc);
    for (xmlNode* n = doc->children; n != nullptr; n = next_in_walk(n, top)) {
        if (n->type == XML_DTD_NODE)
            continue;
        if (!visit(n))
            return;
    }
}

xmlNode* first_of_term(xmlDoc* doc, xmlNode* node, const Term& term) {
    switch (term.kind) {
    case Term::Kind::PATH:
        return node != nullptr ? first_on_path(node, term, 0) : nullptr;
    case Term::Kind::SELF:
        return node != nullptr && element_named(node, term.name) ? node : nullptr;
    case Term::Kind::DESCENDANT:
        return node != nullptr ? first_descendant(node, term.name) : nullptr;
    case Term::Kind::DOCUMENT_ELEMENT:
    case Term::Kind::DOCUMENT_ATTRIBUTE: {
        xmlNode* found = nullptr;
        if (doc == nullptr)
            return nullptr;
        walk_document(doc, [&](xmlNode* n) {
            if (term.kind == Term::Kind::DOCUMENT_ELEMENT) {
                if (element_named(n, term.name))
                    found = n;
            } else if (n->type == XML_ELEMENT_NODE) {
                found = attribute_named(n, term.name);
            }
            return found == nullptr;
        });
        return found;
    }
    }
    return nullptr;
}

// Whether the direct walk can answer for this context: libxml2 treats other context node
// types (attributes, the document node itself) in ways the walk does not copy.
bool walk_applies(const XPathExpr& expr, const xmlNode* node) {
    return expr.plain() != nullptr && (node == nullptr || node->type == XML_ELEMENT_NODE);
}

bool anywhere_in_document(const Term& term) {
    return term.kind == Term::Kind::DOCUMENT_ELEMENT || term.kind == Term::Kind::DOCUMENT_ATTRIBUTE;
}

// The first node of a union of "//" terms: one walk that stops at the first node any term
// names, where a walk per term would cross the whole document for each term that names
// nothing (as a module's address in the other vocabularies). An element comes before its
// attributes, and those come in their own order, as in xmlXPathCmpNodes.
xmlNode* first_in_document(xmlDoc* doc, const std::vector<Term>& terms) {
    xmlNode* found = nullptr;
    if (doc == nullptr)
        return nullptr;
    walk_document(doc, [&](xmlNode* n) {
        if (n->type != XML_ELEMENT_NODE)
            return true;
        for (const Term& term : terms) {
            if (term.kind == Term::Kind::DOCUMENT_ELEMENT && element_named(n, term.name)) {
                found = n;
                return false;
            }
        }
        for (xmlAttr* a = n->properties; a != nullptr; a = a->next) {
            for (const Term& term : terms) {
                if (term.kind == Term::Kind::DOCUMENT_ATTRIBUTE &&
                    attribute_matches(a, term.name)) {
                    found = reinterpret_cast<xmlNode*>(a);
                    return false;
                }
            }
        }
        return true;
    });
    return found;
}

xmlNode* first_plain(xmlDoc* doc, xmlNode* node, const XPathExpr::Plain& plain) {
    if (plain.terms.size() > 1 &&
        std::all_of(plain.terms.begin(), plain.terms.end(), anywhere_in_document))
        return first_in_document(doc, plain.terms);
    xmlNode* best = nullptr;
    for (const Term& term : plain.terms) {
        xmlNode* found = first_of_term(doc, node, term);
        // xmlXPathCmpNodes gives 1 when its first argument comes first in document order.
        if (found != nullptr && (best == nullptr || xmlXPathCmpNodes(found, best) == 1))
            best = found;
    }
    return best;
}

bool inside(const xmlNode* n, const xmlNode* top) {
    for (const xmlNode* p = n->parent; p != nullptr; p = p->parent) {
        if (p == top)
            return true;
    }
    return false;
}

// Calls visit for every node below `top` in document order (see next_in_walk).
template <typename Visit> void walk_subtree(xmlNode* top, Visit&& visit) {
    for (xmlNode* n = top->children; n != nullptr; n = next_in_walk(n, top)) {
        if (!visit(n))
            return;
    }
}

XPathObject all_plain(xmlDoc* doc, xmlNode* node, const XPathExpr::Plain& plain) {
    XPathObject result(xmlXPathNewNodeSet(nullptr));
    if (!result)
        return result;
    // "//" terms start at the document root, which a node outside any document does not
    // have; without them only the context node's own subtree can hold matches.
    bool absolute = false;
    for (const Term& t : plain.terms)
        absolute |=
            t.kind == Term::Kind::DOCUMENT_ELEMENT || t.kind == Term::Kind::DOCUMENT_ATTRIBUTE;
    const bool whole_document = absolute && doc != nullptr;
    auto visit = [&](xmlNode* n) {
        if (n->type != XML_ELEMENT_NODE)
            return true;
        bool hit = false;
        std::optional<bool> below; // whether n lies below the context node, found once
        for (const Term& t : plain.terms) {
            if (!element_named(n, t.name))
                continue;
            if (t.kind == Term::Kind::DOCUMENT_ELEMENT && whole_document) {
                hit = true;
            } else if (t.kind == Term::Kind::DESCENDANT && node != nullptr) {
                if (!below)
                    below = !whole_document || inside(n, node);
                hit |= *below;
            }
        }
        if (hit)
            xmlXPathNodeSetAddUnique(result->nodesetval, n);
        // An element's attributes follow it, before its children.
        for (xmlAttr* a = n->properties; whole_document && a != nullptr; a = a->next) {
            for (const Term& t : plain.terms) {
                if (t.kind == Term::Kind::DOCUMENT_ATTRIBUTE && attribute_matches(a, t.name)) {
                    xmlXPathNodeSetAddUnique(result->nodesetval, reinterpret_cast<xmlNode*>(a));
                    break;
                }
            }
        }
        return true;
    };
    if (whole_document)
        walk_document(doc, visit);
    else if (node != nullptr)
        walk_subtree(node, visit);
    return result;
}

// One evaluation context per thread for the whole run, so each worker owns its own: making
// a context registers every XPath function in a fresh hash table, which would cost more than
// most of our lookups. Compiled expressions are shared; the tools' expressions call no
// function, and evaluating such an expression only reads it.
xmlXPathContext* shared_context() {
    thread_local XPathContext context = [] {
        XPathContext c(xmlXPathNewContext(nullptr));
        if (c)
            xmlXPathContextSetCache(c.get(), 1, -1, 0);
        return c;
    }();
    return context.get();
}

} // namespace

XPathExpr::XPathExpr(const char* expr) : text_(expr), compiled_(xmlXPathCompile(to_xml(expr))) {
    if (compiled_)
        plain_ = parse_plain(text_);
}

XPathExpr::~XPathExpr() = default;

XPathObject eval_xpath_libxml2(xmlDoc* doc, xmlNode* node, const XPathExpr& expr) {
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
    context->doc = nullptr;
    context->node = nullptr;
    if (!result || result->type != XPATH_NODESET)
        return nullptr;
    return result;
}

XPathObject eval_xpath(xmlDoc* doc, xmlNode* node, const XPathExpr& expr) {
    if (doc == nullptr && node == nullptr)
        return nullptr;
    if (doc == nullptr)
        doc = node->doc;
    if (walk_applies(expr, node) && expr.plain()->walkable)
        return all_plain(doc, node, *expr.plain());
    return eval_xpath_libxml2(doc, node, expr);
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

xmlNode* first_xpath_node_libxml2(xmlDoc* doc, xmlNode* node, const XPathExpr& expr) {
    XPathObject result = eval_xpath_libxml2(doc, node, expr);
    if (!result || result->nodesetval == nullptr || result->nodesetval->nodeNr < 1)
        return nullptr;
    return result->nodesetval->nodeTab[0];
}

xmlNode* first_xpath_node(xmlDoc* doc, xmlNode* node, const XPathExpr& expr) {
    if (doc == nullptr && node == nullptr)
        return nullptr;
    if (doc == nullptr)
        doc = node->doc;
    if (walk_applies(expr, node))
        return first_plain(doc, node, *expr.plain());
    return first_xpath_node_libxml2(doc, node, expr);
}

std::optional<std::string> first_xpath_text(xmlDoc* doc, xmlNode* node, const XPathExpr& expr) {
    return node_content(first_xpath_node(doc, node, expr));
}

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
