#include "core/xml/packed_tree.hpp"
#include "core/xml/serialize.hpp"
#include "fuzz/packed_tree_check.hpp"
#include "tests/support/xml_fixture.hpp"

#include <libxml/parserInternals.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace pellux;
using pellux::packed_check::same_tree;

namespace {

std::string written(const xmlNode* node) {
    std::string bytes;
    EXPECT_TRUE(serialize_node(nullptr, const_cast<xmlNode*>(node), "", bytes).ok());
    return bytes;
}

// `tree` packed and rebuilt: node for node the same, and written as the same bytes.
void expect_round_trip(const xmlNode* tree) {
    std::optional<std::string> packed = pack_tree(tree);
    ASSERT_TRUE(packed);
    XmlNode rebuilt = unpack_tree(*packed);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_TRUE(same_tree(rebuilt.get(), tree));
    EXPECT_EQ(written(rebuilt.get()), written(tree));
    EXPECT_EQ(rebuilt->parent, nullptr);
    // What pack_tree makes of the rebuilt tree is what it made of the tree.
    EXPECT_EQ(pack_tree(rebuilt.get()), packed);
}

} // namespace

TEST(PackedTree, RebuildsWhatACopyOutsideAnyDocumentHolds) {
    const std::string long_text(300, 'x');
    const char* const cases[] = {
        "<a/>",
        "<a x='1' y=''><b>text</b><c/>tail</a>",
        // Namespaces: a default one, a prefix declared twice, an attribute in one, and
        // xml:lang, whose namespace a copy declares on the element itself.
        "<a xmlns='urn:d' xmlns:p='urn:p'><p:b p:x='1'><c xmlns:p='urn:q' p:y='2'/></p:b></a>",
        "<a><b xml:lang='en'>t</b></a>",
        // Entity references that were not expanded, in text and in an attribute value, and
        // a character reference that the parser made text.
        "<!DOCTYPE a [<!ENTITY e 'E'>]><a t='x&e;y'>one &e; two &amp; &#233;</a>",
        "<a><![CDATA[<not markup>]]><!-- note --><?pi data?><?empty?></a>",
        "<a>\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n"
        "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n"
        "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n"
        "\n\n\n\n\n\n\n\n\n\n<b line='past 127'/></a>",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        XmlDoc doc = test::parse(text);
        ASSERT_NE(doc, nullptr);
        XmlNode copy(xmlCopyNode(xmlDocGetRootElement(doc.get()), 1));
        expect_round_trip(copy.get());
    }
    SCOPED_TRACE("a text longer than one byte's count");
    XmlNode a(xmlNewNode(nullptr, to_xml("a")));
    xmlAddChild(a.get(), xmlNewText(to_xml(long_text.c_str())));
    expect_round_trip(a.get());
}

TEST(PackedTree, KeepsWhatOnlyTreeEditsMake) {
    // Text beside text (xmlAddChild would merge them), text written unescaped, a text node
    // without content and an empty one, linked as an edit of the tree can leave them.
    XmlNode a(xmlNewNode(nullptr, to_xml("a")));
    xmlNode* unescaped = xmlNewText(to_xml("<two>"));
    unescaped->name = xmlStringTextNoenc;
    for (xmlNode* node :
         {xmlNewText(to_xml("one")), unescaped, xmlNewText(to_xml("")), xmlNewText(nullptr)}) {
        node->parent = a.get();
        node->prev = a->last;
        (a->last != nullptr ? a->last->next : a->children) = node;
        a->last = node;
    }
    expect_round_trip(a.get());
    XmlNode rebuilt = unpack_tree(*pack_tree(a.get()));
    ASSERT_NE(rebuilt->children->next, nullptr);
    EXPECT_TRUE(written_unescaped(rebuilt->children->next));
    EXPECT_EQ(rebuilt->last->content, nullptr);
}

TEST(PackedTree, RefusesWhatItCannotRebuild) {
    // A name in a namespace declared above the tree, and a root that is no element.
    XmlNode holder(xmlNewNode(nullptr, to_xml("holder")));
    xmlNs* ns = xmlNewNs(holder.get(), to_xml("urn:h"), to_xml("h"));
    xmlNode* child = xmlNewChild(holder.get(), ns, to_xml("child"), nullptr);
    EXPECT_EQ(pack_tree(child), std::nullopt);
    xmlNewNsProp(holder->children, nullptr, to_xml("plain"), to_xml("v"));
    XmlNode text(xmlNewText(to_xml("t")));
    EXPECT_EQ(pack_tree(text.get()), std::nullopt);
    EXPECT_EQ(pack_tree(nullptr), std::nullopt);

    // Bytes that pack_tree did not give: every cut of a form, and a form with more after it.
    XmlDoc doc = test::parse("<a xmlns:p='urn:p' p:x='1'>t<b/><!--c--></a>");
    XmlNode copy(xmlCopyNode(xmlDocGetRootElement(doc.get()), 1));
    std::string packed = *pack_tree(copy.get());
    for (size_t size = 0; size < packed.size(); ++size)
        EXPECT_THROW(unpack_tree(packed.substr(0, size)), std::invalid_argument) << size;
    EXPECT_THROW(unpack_tree(packed + packed), std::invalid_argument);
}
