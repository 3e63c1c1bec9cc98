// A tree rebuilt from its packed form held to the tree it was packed from, node for node: what
// an update copies from the registry's packed items is then what it copied from the node
// copies they were made of. The linkaudit fuzz target and the tests share it.
#pragma once

#include "core/xml/saved_form.hpp"
#include "core/xml/xml_handles.hpp"

#include <cstring>

namespace pellux::packed_check {

namespace detail {

inline bool same_text(const xmlChar* a, const xmlChar* b) {
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::strcmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b)) == 0;
}

// Where `ns` is declared, seen from `element`: the levels up and the place among that
// element's declarations; {-1, -1} when it is declared on none of element and its ancestors.
inline std::pair<int, int> declared_at(const xmlNode* element, const xmlNs* ns) {
    if (ns == nullptr)
        return {0, 0};
    int up = 1;
    for (const xmlNode* at = element; at != nullptr; at = at->parent, ++up) {
        int place = 1;
        for (const xmlNs* def = at->nsDef; def != nullptr; def = def->next, ++place) {
            if (def == ns)
                return {up, place};
        }
    }
    return {-1, -1};
}

inline bool same_namespace(const xmlNode* a_holder, const xmlNs* a, const xmlNode* b_holder,
                           const xmlNs* b) {
    if (a == nullptr || b == nullptr)
        return a == b;
    auto where = declared_at(a_holder, a);
    return where.first > 0 && where == declared_at(b_holder, b) && same_text(a->href, b->href) &&
           same_text(a->prefix, b->prefix);
}

} // namespace detail

// Whether the trees `a` and `b` are the same node for node: kinds, names, lines, texts (and
// whether each is written escaped), namespace declarations in order, which declaration each
// name is in, attributes in order with their values' nodes, the entity that an entity
// reference points at, and no document for either.
inline bool same_tree(const xmlNode* a, const xmlNode* b) {
    if (a == nullptr || b == nullptr)
        return a == b;
    if (a->type != b->type || a->line != b->line || a->doc != nullptr || b->doc != nullptr ||
        !detail::same_text(a->name, b->name) || !detail::same_text(a->content, b->content))
        return false;
    if (a->type == XML_TEXT_NODE && written_unescaped(a) != written_unescaped(b))
        return false;
    if (a->type == XML_ENTITY_REF_NODE)
        return a->children == b->children && a->last == b->last;
    if (a->type == XML_ELEMENT_NODE) {
        const xmlNs* na = a->nsDef;
        const xmlNs* nb = b->nsDef;
        for (; na != nullptr && nb != nullptr; na = na->next, nb = nb->next) {
            if (!detail::same_text(na->href, nb->href) ||
                !detail::same_text(na->prefix, nb->prefix))
                return false;
        }
        if (na != nb || !detail::same_namespace(a, a->ns, b, b->ns))
            return false;
        const xmlAttr* pa = a->properties;
        const xmlAttr* pb = b->properties;
        for (; pa != nullptr && pb != nullptr; pa = pa->next, pb = pb->next) {
            if (!detail::same_text(pa->name, pb->name) || pa->doc != nullptr ||
                pb->doc != nullptr || !detail::same_namespace(a, pa->ns, b, pb->ns))
                return false;
            const xmlNode* ca = pa->children;
            const xmlNode* cb = pb->children;
            for (; ca != nullptr && cb != nullptr; ca = ca->next, cb = cb->next) {
                if (ca->parent != reinterpret_cast<const xmlNode*>(pa) ||
                    cb->parent != reinterpret_cast<const xmlNode*>(pb) || !same_tree(ca, cb))
                    return false;
            }
            if (ca != cb)
                return false;
        }
        if (pa != pb)
            return false;
    }
    const xmlNode* ca = a->children;
    const xmlNode* cb = b->children;
    for (; ca != nullptr && cb != nullptr; ca = ca->next, cb = cb->next) {
        if (ca->parent != a || cb->parent != b || !same_tree(ca, cb))
            return false;
    }
    return ca == cb;
}

} // namespace pellux::packed_check
