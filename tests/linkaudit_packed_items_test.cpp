// The registry keeps the items an update copies packed, and rebuilds them for each reference it
// writes: what -u writes from them must be what it wrote from the node copies they were made of.
#include "core/xml/serialize.hpp"
#include "core/xml/xpath.hpp"
#include "fuzz/packed_tree_check.hpp"
#include "linkaudit/registry.hpp"
#include "linkaudit/selection.hpp"
#include "linkaudit/update.hpp"
#include "tests/linkaudit_fixtures.hpp"

using namespace pellux;
using namespace pellux::linkaudit;
using namespace pellux::test::la;

namespace {

std::string written(xmlDoc* doc, const RemovedNodes& removed) {
    std::string bytes;
    EXPECT_TRUE(serialize_document(doc, bytes).ok());
    return removed.writable() ? bytes : "not written: " + removed.writable().reason();
}

// `target` after each of its references is updated from the address of `source`, through
// `copy_of` (the address to the items an update copies from).
template <typename CopyOf>
std::string updated(const std::string& source, const std::string& target, CopyOf copy_of) {
    XmlDoc source_doc = parse_text(source);
    XmlDoc target_doc = parse_text(target);
    EXPECT_NE(source_doc, nullptr);
    EXPECT_NE(target_doc, nullptr);
    static const XPathExpr address_expr(
        "//dmAddress|//dmaddres|//pmAddress|//pmaddres|//externalPubAddress");
    xmlNode* address = first_xpath_node(source_doc.get(), nullptr, address_expr);
    EXPECT_NE(address, nullptr);
    XmlNode items = copy_of(address);
    EXPECT_NE(items, nullptr);
    RemovedNodes removed;
    for (xmlNode* ref : select_references(target_doc.get(), false, true))
        update_address_items(reference_kind(ref), ref, items.get(), removed, nullptr);
    return written(target_doc.get(), removed);
}

} // namespace

TEST(LinkauditPackedItems, UpdatesWriteWhatTheNodeCopiesWrote) {
    const std::string subset = "<!DOCTYPE dmodule [<!ENTITY prod \"Wren &amp; co\">"
                               "<!ENTITY far SYSTEM \"far.ent\">]>\n";
    const std::string target = data_module(Module().info("050").content(
        dm_ref("040", "", dm_items("Old", "1990")) + "<refdm>" + avee("040") +
        "<dmtitle><techname>Old</techname></dmtitle><issdate year=\"1990\"/></refdm>" +
        pm_ref("00001", "", "<pmRefAddressItems><pmTitle>Old</pmTitle></pmRefAddressItems>") +
        "<externalPubRef><externalPubRefIdent><externalPubCode>EP-1</externalPubCode>"
        "<externalPubTitle>Old</externalPubTitle></externalPubRefIdent>"
        "<externalPubRefAddressItems><externalPubIssueDate year=\"1990\"/>"
        "<shortExternalPubTitle>O</shortExternalPubTitle></externalPubRefAddressItems>"
        "</externalPubRef>"));
    auto module = [](const std::string& title, const std::string& doctype = "") {
        std::string text = data_module(Module().info("040").title(title).year("2024"));
        return text.insert(text.find("<dmodule>"), doctype);
    };
    const std::string cases[] = {
        module("Plain"),
        // Mixed content, markup that is not elements, a name in a namespace, xml:lang.
        module("One<![CDATA[ <two> ]]><!-- three --><?four five?>"),
        module("<x:b xmlns:x=\"urn:x\" x:a=\"1\" xml:lang=\"en\">In a namespace</x:b>"),
        // Entity references: one the copy expands, one whose text is never read.
        module("&prod; drone", subset),
        module("&far; drone", subset),
        // The older vocabulary, translated for the current references and copied as it is
        // into the older one.
        "<dmodule><dmaddres><dmc>" + avee("040") +
            "</dmc><dmtitle><techname>Older</techname><infoname>Name</infoname></dmtitle>"
            "<issdate year=\"2012\" month=\"02\" day=\"03\"/></dmaddres></dmodule>",
        pub_module("00001", "Pub <i>title</i>", "2023"),
        "<externalPubs><externalPubAddress><externalPubIdent><externalPubCode>EP-1"
        "</externalPubCode><externalPubTitle lang=\"x\">New</externalPubTitle></externalPubIdent>"
        "<externalPubAddressItems><externalPubIssueDate year=\"2001\"/><security "
        "securityClassification=\"01\"/><shortExternalPubTitle>N</shortExternalPubTitle>"
        "</externalPubAddressItems></externalPubAddress></externalPubs>",
    };
    std::string unchanged;
    ASSERT_TRUE(serialize_document(parse_text(target).get(), unchanged).ok());
    for (const std::string& source : cases) {
        SCOPED_TRACE(source);
        auto node_copy = [](xmlNode* address) {
            return copy_items(address, source_items(address_kind(address), address));
        };
        auto rebuilt = [&](xmlNode* address) {
            Expected<RegistryEntry> entry = prepare_entry(address, AddressCopy::ITEMS, false);
            EXPECT_TRUE(entry.ok());
            Registry registry;
            registry.add(std::move(*entry));
            XmlNode copy = registry.copy(0);
            EXPECT_TRUE(packed_check::same_tree(copy.get(), node_copy(address).get()));
            return copy;
        };
        std::string from_nodes = updated(source, target, node_copy);
        EXPECT_EQ(updated(source, target, rebuilt), from_nodes);
        EXPECT_NE(from_nodes, unchanged) << "the case changes nothing";
    }
}
