#include "linkaudit/update.hpp"

#include "core/xpath.hpp"
#include "linkaudit/format_keeper.hpp"

#include <libxml/entities.h>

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

void update_module_items(xmlNode* ref, xmlNode* source, const ItemLookups& lookups,
                         RemovedNodes& removed) {
    static const XPathExpr issue_date("issueDate|issdate");
    xmlNode* source_items = first_xpath_node(nullptr, source, lookups.source_items);
    xmlNode* source_date = first_xpath_node(nullptr, source_items, issue_date);
    xmlNode* source_title = first_xpath_node(nullptr, source_items, lookups.title);
    xmlNode* ref_items = first_xpath_node(nullptr, ref, lookups.ref_items);
    if (ref_items == nullptr)
        return;
    xmlNode* ref_date = first_xpath_node(nullptr, ref_items, issue_date);
    xmlNode* ref_title = first_xpath_node(nullptr, ref_items, lookups.title);
    if (ref_date != nullptr)
        replace_node(ref_date, source_date, removed);
    if (ref_title != nullptr)
        replace_node(ref_title, source_title, removed);
}

void update_external_items(xmlNode* ref, xmlNode* source, RemovedNodes& removed) {
    static const char* const item_names[] = {"security", "responsiblePartnerCompany",
                                             "shortExternalPubTitle"};
    xmlNode* source_items = find_child(source, "externalPubAddressItems");
    xmlNode* ref_items = find_child(ref, "externalPubRefAddressItems");
    // All found before any is replaced, in the order they are replaced.
    xmlNode* olds[5] = {
        find_child(ref_items, "externalPubIssueDate"),
        find_child(find_child(ref, "externalPubRefIdent"), "externalPubTitle"),
    };
    xmlNode* news[5] = {
        find_child(source_items, "externalPubIssueDate"),
        find_child(find_child(source, "externalPubIdent"), "externalPubTitle"),
    };
    for (size_t i = 0; i < std::size(item_names); ++i) {
        olds[i + 2] = find_child(ref_items, item_names[i]);
        news[i + 2] = find_child(source_items, item_names[i]);
    }
    for (size_t i = 0; i < std::size(olds); ++i) {
        if (olds[i] != nullptr)
            replace_node(olds[i], news[i], removed);
    }
}

} // namespace

void update_address_items(Kind kind, xmlNode* ref, xmlNode* source, RemovedNodes& removed) {
    static const XPathExpr dm_source_items("dmAddressItems|self::dmaddres");
    static const XPathExpr dm_ref_items("dmRefAddressItems|self::refdm");
    static const XPathExpr dm_title("dmTitle|dmtitle");
    static const XPathExpr pm_source_items("pmAddressItems|self::pmaddres");
    static const XPathExpr pm_ref_items("pmRefAddressItems|self::refpm");
    static const XPathExpr pm_title("pmTitle|pmtitle");
    switch (kind) {
    case Kind::DATA_MODULE:
        update_module_items(ref, source, {dm_source_items, dm_ref_items, dm_title}, removed);
        break;
    case Kind::PUB_MODULE:
        update_module_items(ref, source, {pm_source_items, pm_ref_items, pm_title}, removed);
        break;
    case Kind::EXTERNAL_PUB:
        update_external_items(ref, source, removed);
        break;
    case Kind::NONE:
        break;
    }
}

} // namespace pellux::linkaudit
