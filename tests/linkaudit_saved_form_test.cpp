// The walk that tells a target's file holds its whole write without serializing: it may say
// "the same" only where the serializer gives exactly those bytes.
#include "core/xml/serialize.hpp"
#include "linkaudit/checker.hpp"
#include "tests/support/cli_harness.hpp"

#include <libxml/parserInternals.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace pellux;
using namespace pellux::linkaudit;

namespace {

XmlDoc parse_bytes(const std::string& text) {
    return XmlDoc(xmlReadMemory(text.data(), static_cast<int>(text.size()), "x.xml", nullptr,
                                CHECKER_READ_OPTIONS));
}

// The walk agrees with the serializer on `bytes`: where it says the same, the whole write is
// those very bytes.
void expect_agrees(xmlDoc* doc, const std::string& bytes, const std::string& what) {
    std::string whole;
    ASSERT_TRUE(serialize_document(doc, whole)) << what;
    if (walked_as_serialized(doc, bytes)) {
        EXPECT_EQ(whole, bytes) << what;
    }
}

} // namespace

TEST(SavedForm, TheWalkTellsTheWholeWriteFromAnyOtherBytes) {
    const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    struct Case {
        std::string document;
        bool walked; // whether the walk can tell the whole write
    } cases[] = {
        {utf8 +
             "<r a=\"1\" b='x&quot;y' c=\"&#10;&#9;&#13;&lt;&gt;&amp;\"><e/><f></f>t&lt;&gt;&amp;"
             "&#13;\xc3\xa9<!-- c --><?pi data?><?pi?><![CDATA[<x>]]><![CDATA[]]></r>",
         true},
        {utf8 + "<x:r xmlns:x=\"urn:x\" xmlns=\"urn:d\" xml:lang=\"en\"><x:e x:a=\"1\"/></x:r>",
         true},
        {utf8 +
             "<!DOCTYPE r [<!ENTITY e \"v\"><!NOTATION b SYSTEM \"b\"><!NOTATION a SYSTEM "
             "\"a\"><!ENTITY i SYSTEM \"i.png\" NDATA a>]>\n<!-- before -->\n<r a=\"&e;\">&e;</r>\n"
             "<?after?>",
         true},
        // Runs of text long enough to be searched for their escaped characters in blocks, with
        // those characters at a block's edges.
        {utf8 + "<r a=\"" + std::string(32, 'a') + "&quot;" + std::string(15, 'b') + "&#10;&#9;" +
             std::string(40, 'c') + "\">" + std::string(31, 't') + "&lt;" + std::string(16, 'u') +
             "&amp;" + std::string(40, 'v') + "&#13;&gt;" + std::string(33, 'w') + "</r>",
         true},
        {"<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?><r/>", true},
        // Other encodings, none declared, XHTML and a section holding its own end are left
        // to the serializer.
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xe9</r>", false},
        {"<r>\xc3\xa9</r>", false},
        {utf8 + "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n<html><br/></html>",
         false},
        {utf8 + "<r><![CDATA[a]]]]><![CDATA[>b]]></r>", false},
    };
    for (const Case& c : cases) {
        XmlDoc doc = parse_bytes(c.document);
        ASSERT_TRUE(doc) << c.document;
        std::string whole;
        ASSERT_TRUE(serialize_document(doc.get(), whole));
        EXPECT_EQ(walked_as_serialized(doc.get(), whole), c.walked) << c.document;
        // Any other bytes: the document as written, and the whole write with one byte
        // changed, left out or added anywhere.
        expect_agrees(doc.get(), c.document, c.document);
        for (size_t at = 0; at < whole.size(); ++at) {
            std::string changed = whole;
            changed[at] = changed[at] == 'x' ? 'y' : 'x';
            EXPECT_FALSE(walked_as_serialized(doc.get(), changed)) << c.document << " at " << at;
            EXPECT_FALSE(
                walked_as_serialized(doc.get(), whole.substr(0, at) + whole.substr(at + 1)))
                << c.document << " without " << at;
            EXPECT_FALSE(
                walked_as_serialized(doc.get(), whole.substr(0, at) + " " + whole.substr(at)))
                << c.document << " with a space at " << at;
        }
        // The document is as it was.
        std::string again;
        ASSERT_TRUE(serialize_document(doc.get(), again));
        EXPECT_EQ(again, whole);
    }
}

// Text that the serializer writes unescaped is the text whose name is libxml2's own
// "textnoenc" string; a name merely equal to it is escaped like any other text.
TEST(SavedForm, UnescapedTextIsTheSerializersOwn) {
    static const xmlChar look_alike[] = "textnoenc";
    for (const xmlChar* name : {xmlStringTextNoenc, look_alike}) {
        XmlDoc doc = parse_bytes("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>t</r>\n");
        ASSERT_TRUE(doc);
        xmlNode* text = xmlDocGetRootElement(doc.get())->children;
        xmlNodeSetContent(text, reinterpret_cast<const xmlChar*>("a<b&c"));
        text->name = name;
        std::string whole;
        ASSERT_TRUE(serialize_document(doc.get(), whole));
        bool raw = whole.find("a<b&c") != std::string::npos;
        EXPECT_EQ(raw, name == xmlStringTextNoenc) << whole;
        EXPECT_TRUE(walked_as_serialized(doc.get(), whole)) << whole;
        expect_agrees(doc.get(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>a<b&c</r>\n",
                      whole);
        expect_agrees(doc.get(),
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>a&lt;b&amp;c</r>\n", whole);
    }
}

TEST(SavedForm, EveryObjectOfTheExamplesAndTheSampleCsdbs) {
    // Each object as it is and as the whole write leaves it.
    std::vector<std::string> folders = pellux::test::sample_csdbs();
    folders.insert(folders.begin(), PELLUX_EXAMPLES_DIR);
    size_t walked = 0;
    for (const std::string& folder : folders) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() != ".XML")
                continue;
            std::string bytes = pellux::test::read_file(entry.path());
            XmlDoc doc = parse_bytes(bytes);
            if (!doc)
                continue;
            expect_agrees(doc.get(), bytes, entry.path());
            std::string whole;
            ASSERT_TRUE(serialize_document(doc.get(), whole));
            if (walked_as_serialized(doc.get(), whole))
                ++walked;
        }
    }
    EXPECT_GT(walked, 0u);
}
