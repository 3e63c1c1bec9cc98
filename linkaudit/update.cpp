#include "linkaudit/update.hpp"

#include "core/xpath.hpp"
#include "linkaudit/format_keeper.hpp"
#include "linkaudit/vocabulary.hpp"

#include <libxml/entities.h>

#include <algorithm>
#include <string>

namespace pellux::linkaudit {

namespace {

bool declares_parsed_entity(xmlDoc* doc, const xmlChar* name) {
    xmlEntity* entity = doc != nullptr ? xmlGetDocEntity(doc, name) : nullptr;
    return entity != nullptr && entity->etype != XML_EXTERNAL_GENERAL_UNPARSED_ENTITY;
}

void adopt_entity_references(xmlNode* node, xmlDoc* doc);

void adopt_list(xmlNode* nodes, xmlDoc* doc) {
    for (xmlNode* node = nodes; node != nullptr;) {
        xmlNode* next = node->next;
        adopt_entity_references(node, doc);
        node = next;
    }
}

// An entity reference in `node` or below it (attribute values included) that `doc` does not
// declare as a parsed entity would make the written document ill-formed; it becomes the
// text "&name;" it stood for, so the reference shows what its source said without the
// entity's content ever being read. `node` may be replaced (and freed) itself.
void adopt_entity_references(xmlNode* node, xmlDoc* doc) {
    if (node->type == XML_ENTITY_REF_NODE) {
        if (declares_parsed_entity(doc, node->name))
            return;
        std::string text = std::string("&") + node_name(node) + ";";
        xmlNode* replacement = xmlNewDocText(doc, to_xml(text.c_str()));
        if (replacement != nullptr) {
            xmlReplaceNode(node, replacement);
            XmlNode gone(node);
        }
        return;
    }
    if (node->type != XML_ELEMENT_NODE)
        return;
    for (xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next)
        adopt_list(attr->children, doc);
    adopt_list(node->children, doc);
}

} // namespace

bool in_tree(const xmlNode* node) {
    while (node != nullptr && node->type != XML_DOCUMENT_NODE)
        node = node->parent;
    return node != nullptr;
}

void replace_node(xmlNode* old, xmlNode* replacement, RemovedNodes& removed) {
    if (old == nullptr)
        return;
    // With --keep-format, a copy that would differ from old only in white space is not made.
    if (FormatKeeper::leaves_in_place(old, replacement))
        return;
    xmlNode* inserted = nullptr;
    if (replacement != nullptr) {
        // Copied outside any document and adopted by old's on insertion, so the copy owns
        // its strings whatever dictionary either document uses.
        xmlNode* copy = xmlCopyNode(replacement, 1);
        if (copy != nullptr) {
            xmlNodeSetName(copy, old->name);
            if (xmlAddNextSibling(old, copy) == nullptr) {
                XmlNode discard(copy);
            } else {
                // An element copy stays itself; only entity references below it are changed.
                adopt_entity_references(copy, old->doc);
                inserted = copy;
            }
        }
    }
    FormatKeeper::note_replacement(old, inserted);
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
    static const XPathExpr expr("issueDate|issdate");
    return expr;
}

const ItemLookups& module_lookups(Kind kind) {
    static const XPathExpr dm_source_items("dmAddressItems|self::dmaddres");
    static const XPathExpr dm_ref_items("dmRefAddressItems|self::refdm");
    static const XPathExpr dm_title("dmTitle|dmtitle");
    static const XPathExpr pm_source_items("pmAddressItems|self::pmaddres");
    static const XPathExpr pm_ref_items("pmRefAddressItems|self::refpm");
    static const XPathExpr pm_title("pmTitle|pmtitle");
    static const ItemLookups dm{dm_source_items, dm_ref_items, dm_title};
    static const ItemLookups pm{pm_source_items, pm_ref_items, pm_title};
    return kind == Kind::PUB_MODULE ? pm : dm;
}

const char* const EXTERNAL_ITEM_NAMES[] = {"security", "responsiblePartnerCompany",
                                           "shortExternalPubTitle"};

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
        xmlNode* holder = find_child(element, in_reference ? "externalPubRefAddressItems"
                                                           : "externalPubAddressItems");
        items[0] = find_child(holder, "externalPubIssueDate");
        items[1] = find_child(
            find_child(element, in_reference ? "externalPubRefIdent" : "externalPubIdent"),
            "externalPubTitle");
        for (size_t i = 0; i < std::size(EXTERNAL_ITEM_NAMES); ++i)
            items[i + 2] = find_child(holder, EXTERNAL_ITEM_NAMES[i]);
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

void update_address_items(Kind kind, xmlNode* ref, xmlNode* source, RemovedNodes& removed) {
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
        if (translated)
            source = translated.get();
    }
    AddressItems news = source_items(kind, source);
    for (size_t i = 0; i < olds.size(); ++i) {
        if (olds[i] != nullptr)
            replace_node(olds[i], news[i], removed);
    }
    if (translated)
        FormatKeeper::hold(ref, std::move(translated));
}

} // namespace pellux::linkaudit
