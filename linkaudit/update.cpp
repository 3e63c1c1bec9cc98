#include "update.hpp"

#include "xpath.hpp"

namespace pellux::linkaudit {

void replace_node(xmlNode* old, xmlNode* replacement) {
    if (old == nullptr)
        return;
    if (replacement != nullptr) {
        // Copied outside any document and adopted by old's on insertion, so the copy owns
        // its strings whatever dictionary either document uses.
        xmlNode* copy = xmlCopyNode(replacement, 1);
        if (copy != nullptr) {
            xmlNodeSetName(copy, old->name);
            if (xmlAddNextSibling(old, copy) == nullptr)
                XmlNode discard(copy);
        }
    }
    xmlUnlinkNode(old);
    XmlNode gone(old);
}

namespace {

struct ItemLookups {
    const XPathExpr& source_items;
    const XPathExpr& ref_items;
    const XPathExpr& title;
};

void update_module_items(xmlNode* ref, xmlNode* source, const ItemLookups& lookups) {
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
        replace_node(ref_date, source_date);
    if (ref_title != nullptr)
        replace_node(ref_title, source_title);
}

void update_external_items(xmlNode* ref, xmlNode* source) {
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
            replace_node(olds[i], news[i]);
    }
}

} // namespace

void update_address_items(Kind kind, xmlNode* ref, xmlNode* source) {
    static const XPathExpr dm_source_items("dmAddressItems|self::dmaddres");
    static const XPathExpr dm_ref_items("dmRefAddressItems|self::refdm");
    static const XPathExpr dm_title("dmTitle|dmtitle");
    static const XPathExpr pm_source_items("pmAddressItems|self::pmaddres");
    static const XPathExpr pm_ref_items("pmRefAddressItems|self::refpm");
    static const XPathExpr pm_title("pmTitle|pmtitle");
    switch (kind) {
    case Kind::data_module:
        update_module_items(ref, source, {dm_source_items, dm_ref_items, dm_title});
        break;
    case Kind::pub_module:
        update_module_items(ref, source, {pm_source_items, pm_ref_items, pm_title});
        break;
    case Kind::external_pub:
        update_external_items(ref, source);
        break;
    case Kind::none:
        break;
    }
}

} // namespace pellux::linkaudit
