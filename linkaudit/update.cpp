#include "linkaudit/update.hpp"

#include "core/csdb/element_names.hpp"
#include "core/xml/xpath.hpp"
#include "linkaudit/vocabulary.hpp"

#include <libxml/entities.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace pellux::linkaudit {

namespace {

// Deeper nesting than libxml2 lets a document have; what is deeper is a loop.
constexpr int MAX_ENTITY_NESTING = 64;

class Expansion {
  public:
    explicit Expansion(xmlDoc* doc) : doc_(doc) {}

    // Expands the references among the children of `parent` (an element or an attribute)
    // and below them.
    void within(xmlNode* parent, int depth) {
        if (parent->type == XML_ELEMENT_NODE) {
            for (xmlAttr* attr = parent->properties; attr != nullptr; attr = attr->next)
                within(reinterpret_cast<xmlNode*>(attr), depth);
        }
        for (xmlNode* child = parent->children; child != nullptr;) {
            if (child->type == XML_ENTITY_REF_NODE) {
                child = replace(child, depth);
                continue;
            }
            if (child->type == XML_ELEMENT_NODE)
                within(child, depth);
            child = child->next;
        }
    }

    const std::optional<std::string>& unexpanded() const { return unexpanded_; }

  private:
    // Puts the expansion of the reference `ref` in its place, or leaves it and notes it.
    // Returns the node to go on with: the first one after the expansion.
    xmlNode* replace(xmlNode* ref, int depth) {
        xmlNode* after = ref->next;
        std::vector<xmlNode*> nodes;
        if (!expand(ref->name, depth, nodes)) {
            for (xmlNode* node : nodes)
                XmlNode discard(node);
            if (!unexpanded_)
                unexpanded_ = node_name(ref);
            return after;
        }
        // Text beside text is merged into it (and freed), into one text node as the parser
        // reads the expanded text, so that a copy compares equal to a target that has it.
        for (xmlNode* node : nodes)
            xmlAddPrevSibling(ref, node);
        xmlUnlinkNode(ref);
        XmlNode gone(ref);
        if (after != nullptr && after->type == XML_TEXT_NODE && after->prev != nullptr &&
            after->prev->type == XML_TEXT_NODE && after->prev->name == after->name) {
            xmlNode* before = after->prev;
            xmlTextMerge(before, after);
            return before->next;
        }
        return after;
    }

    // Appends to `nodes` unlinked copies of what the entity `name` stands for, their own
    // references expanded; false when that cannot be done.
    bool expand(const xmlChar* name, int depth, std::vector<xmlNode*>& nodes) {
        xmlEntity* entity = xmlGetDocEntity(doc_, name);
        if (entity == nullptr || depth >= MAX_ENTITY_NESTING)
            return false;
        if (entity->etype == XML_INTERNAL_PREDEFINED_ENTITY) {
            xmlNode* text = xmlNewText(entity->content);
            nodes.push_back(text);
            return text != nullptr;
        }
        // An internal entity that the document refers to was parsed by libxml2 into its
        // nodes; one without them, or an external one, has no text this run has read.
        if (entity->etype != XML_INTERNAL_GENERAL_ENTITY || entity->children == nullptr)
            return false;
        for (xmlNode* part = entity->children; part != nullptr; part = part->next) {
            if (part->type == XML_ENTITY_REF_NODE) {
                if (!expand(part->name, depth + 1, nodes))
                    return false;
                continue;
            }
            xmlNode* copy = xmlDocCopyNode(part, nullptr, 1);
            if (copy == nullptr)
                return false;
            nodes.push_back(copy);
            if (copy->type == XML_ELEMENT_NODE)
                within(copy, depth + 1);
        }
        return true;
    }

    xmlDoc* doc_;
    std::optional<std::string> unexpanded_;
};

} // namespace

std::optional<std::string> expand_entity_references(xmlNode* node, xmlDoc* doc) {
    if (node == nullptr)
        return std::nullopt;
    Expansion expansion(doc);
    expansion.within(node, 0);
    return expansion.unexpanded();
}

bool in_tree(const xmlNode* node) {
    while (node != nullptr && node->type != XML_DOCUMENT_NODE)
        node = node->parent;
    return node != nullptr;
}

void replace_node(xmlNode* old, xmlNode* replacement, RemovedNodes& removed,
                  ReplacementObserver* observer) {
    if (old == nullptr)
        return;
    // With --keep-format, a copy that would differ from old only in white space is not made.
    if (observer != nullptr && observer->leaves_in_place(old, replacement))
        return;
    xmlNode* inserted = nullptr;
    if (replacement != nullptr) {
        // Copied outside any document and adopted by old's on insertion, so the copy owns
        // its strings whatever dictionary either document uses.
        xmlNode* copy = xmlCopyNode(replacement, 1);
        // A reference to an entity of replacement's document would mean something else in
        // old's, or nothing (the written target would not be well-formed): it is written as
        // what it stands for, and where that is not known, the target is not written.
        if (std::optional<std::string> entity = expand_entity_references(copy, replacement->doc)) {
            removed.refuse(std::string("the ") + node_name(old) +
                           " copied into it refers to the entity &" + *entity +
                           ";, whose text is not known");
            XmlNode discard(copy);
            return;
        }
        if (copy != nullptr) {
            xmlNodeSetName(copy, old->name);
            if (xmlAddNextSibling(old, copy) == nullptr)
                XmlNode discard(copy);
            else
                inserted = copy;
        }
    }
    if (observer != nullptr)
        observer->replaced(old, inserted);
    xmlUnlinkNode(old);
    removed.keep(old);
}

namespace {

struct ItemLookups {
    const XPathExpr& source_items;
    const XPathExpr& ref_items;
    const XPathExpr& title;
};

const XPathExpr& issue_date() {
    static const XPathExpr expr(ISSUE_DATE_LOOKUP);
    return expr;
}

const ItemLookups& module_lookups(Kind kind) {
    static const XPathExpr dm_source_items(DATA_MODULE_NAMES.address_items_lookup);
    static const XPathExpr dm_ref_items(DATA_MODULE_NAMES.reference_items_lookup);
    static const XPathExpr dm_title(DATA_MODULE_NAMES.title_lookup);
    static const XPathExpr pm_source_items(PUB_MODULE_NAMES.address_items_lookup);
    static const XPathExpr pm_ref_items(PUB_MODULE_NAMES.reference_items_lookup);
    static const XPathExpr pm_title(PUB_MODULE_NAMES.title_lookup);
    static const ItemLookups dm{dm_source_items, dm_ref_items, dm_title};
    static const ItemLookups pm{pm_source_items, pm_ref_items, pm_title};
    return kind == Kind::PUB_MODULE ? pm : dm;
}

// The items of `element`, a reference (`in_reference`) or an address of `kind`.
AddressItems items_of(Kind kind, xmlNode* element, bool in_reference) {
    AddressItems items{};
    if (kind == Kind::DATA_MODULE || kind == Kind::PUB_MODULE) {
        const ItemLookups& lookups = module_lookups(kind);
        xmlNode* holder = first_xpath_node(nullptr, element,
                                           in_reference ? lookups.ref_items : lookups.source_items);
        if (holder == nullptr)
            return items;
        items[0] = first_xpath_node(nullptr, holder, issue_date());
        items[1] = first_xpath_node(nullptr, holder, lookups.title);
    } else if (kind == Kind::EXTERNAL_PUB) {
        const ObjectNames& names = EXTERNAL_PUB_NAMES;
        xmlNode* holder =
            find_child(element, in_reference ? names.reference_items : names.address_items);
        items[0] = find_child(holder, EXTERNAL_PUB_ISSUE_DATE);
        items[1] = find_child(
            find_child(element, in_reference ? names.reference_ident : names.ident), names.title);
        for (size_t i = 0; i < std::size(EXTERNAL_PUB_ITEMS); ++i)
            items[i + 2] = find_child(holder, EXTERNAL_PUB_ITEMS[i]);
    }
    return items;
}

} // namespace

AddressItems reference_items(Kind kind, xmlNode* ref) {
    return items_of(kind, ref, true);
}

AddressItems source_items(Kind kind, xmlNode* source) {
    return items_of(kind, source, false);
}

void update_address_items(Kind kind, xmlNode* ref, xmlNode* source, RemovedNodes& removed,
                          ReplacementObserver* observer) {
    // All found before any is replaced, and replaced in slot order.
    AddressItems olds = reference_items(kind, ref);
    if (std::none_of(olds.begin(), olds.end(), [](xmlNode* old) { return old != nullptr; }))
        return;
    // A reference of the other vocabulary than its source's takes the items translated into
    // its own, kept while the target's write may still copy from them.
    XmlNode translated;
    if ((kind == Kind::DATA_MODULE || kind == Kind::PUB_MODULE) &&
        address_vocabulary(source) != reference_vocabulary(ref)) {
        translated = translated_address(kind, source);
        if (translated) {
            // In no document: its entity references are expanded while the source's entities
            // are at hand (a registered copy has none left that can be).
            expand_entity_references(translated.get(), source->doc);
            source = translated.get();
        }
    }
    AddressItems news = source_items(kind, source);
    for (size_t i = 0; i < olds.size(); ++i) {
        if (olds[i] != nullptr)
            replace_node(olds[i], news[i], removed, observer);
    }
    if (translated && observer != nullptr)
        observer->hold(std::move(translated));
}

} // namespace pellux::linkaudit
