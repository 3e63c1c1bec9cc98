// The walk of a document's form made as its stream passes: it may say "the same" only where
// the serializer writes exactly the bytes read for the tree they give, and "differs" only where
// it writes other bytes; what it cannot tell is left to the tree.
#include "core/run/worker.hpp"
#include "core/xml/serialize.hpp"
#include "core/xml/stream_reader.hpp"
#include "core/xml/streamed_form.hpp"
#include "core/xml/xml_io.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace pellux;

namespace {

// Shows the walk every call of a stream; the elements of `subtree_name` come as built
// subtrees, as the checker builds its references.
class FormReading final : public StreamReading {
  public:
    explicit FormReading(const char* subtree_name) : subtree_name_(subtree_name) {}

    Build started(const StreamElement& element) override {
        if (element.node != nullptr)
            return Build::NONE;
        bool subtree = subtree_name_ != nullptr && element.named(subtree_name_);
        form.started(element, subtree);
        return subtree ? Build::SUBTREE : Build::NONE;
    }
    void built(xmlNode* root) override { form.built(root); }
    void parsing(std::string_view bytes) override { form.parsing(bytes); }
    void ended(const StreamName& name, size_t depth) override { form.ended(name, depth); }
    void text(const xmlChar* text, int length) override { form.text(text, length); }
    void cdata(const xmlChar* text, int length) override { form.cdata(text, length); }
    void comment(const xmlChar* text, size_t depth) override { form.comment(text, depth); }
    void instruction(const xmlChar* target, const xmlChar* data, size_t depth) override {
        form.instruction(target, data, depth);
    }
    void reference(const xmlChar* name) override { form.reference(name); }

    StreamedForm form;

  private:
    const char* subtree_name_;
};

constexpr int OPTIONS = XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET;

// The walk's verdict on `bytes`, or nullopt when they do not stream to the end.
std::optional<StreamedForm::Verdict> walked(const std::string& bytes, const char* subtree_name) {
    XmlParserCtxt parser = new_parser_context();
    FormReading reading(subtree_name);
    Expected<StreamOutcome> outcome = stream_xml_memory(
        bytes, "x.xml", {.parser = OPTIONS, .context = parser.get()}, nullptr, reading);
    if (!outcome || *outcome != StreamOutcome::READ)
        return std::nullopt;
    return reading.form.verdict();
}

// The walk agrees with the serializer on `bytes`, whichever elements come as subtrees; returns
// whether it said "the same" every time.
bool expect_agrees(const std::string& bytes, const std::string& what) {
    ReadDocument tree = parse_xml(bytes, "x.xml", {.parser = OPTIONS});
    bool same = true;
    for (const char* subtree_name : {static_cast<const char*>(nullptr), "e", "r"}) {
        std::optional<StreamedForm::Verdict> verdict = walked(bytes, subtree_name);
        EXPECT_EQ(verdict.has_value(), static_cast<bool>(tree.doc)) << what;
        if (!verdict || !tree.doc)
            return false;
        if (*verdict != StreamedForm::Verdict::CANNOT_TELL) {
            EXPECT_EQ(*verdict == StreamedForm::Verdict::SAME, serializes_to(tree.doc.get(), bytes))
                << what << (subtree_name != nullptr ? " with subtrees " : "")
                << (subtree_name != nullptr ? subtree_name : "");
        }
        same = same && *verdict == StreamedForm::Verdict::SAME;
    }
    return same;
}

} // namespace

TEST(StreamedForm, AgreesWithTheSerializerOnAnyBytes) {
    // The serializer's messages on bytes that differ are not this test's.
    Worker messages;
    const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    struct Case {
        std::string document;
        bool walked; // the whole write is told the same without the tree
    } cases[] = {
        {utf8 + "<r a=\"1\" b='x&quot;y' c=\"&#10;&#9;&#13;&lt;&gt;&amp;\" d=\"a\nb\"><e/><f></f>"
                "t&lt;&gt;&amp;&#13;\xc3\xa9<!-- c --><?pi data?><?pi?><![CDATA[<x>]]>"
                "<e k='v'><![CDATA[]]>u</e></r>",
         true},
        {utf8 + "<x:r xmlns:x=\"urn:x\" xmlns=\"urn:d\" xml:lang=\"en\"><x:e x:a=\"1\"/><e/></x:r>",
         true},
        {utf8 +
             "<!DOCTYPE r [<!ENTITY e \"v\"><!-- in --><!NOTATION b SYSTEM \"b\"><!NOTATION a "
             "SYSTEM \"a\"><!ENTITY i SYSTEM \"i.png\" NDATA a>]>\n<!-- before -->\n<r a=\"&e;\" "
             "b=\"x&e;y\">&e;<e>&e;</e></r>\n<?after?>\n<!-- after -->",
         true},
        {"<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?><r/>", true},
        // Other encodings and none declared are left to the tree, and so are sections that it
        // joins (as they stand; written, they are one).
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xe9</r>", false},
        {"<r>\xc3\xa9</r>", false},
        {utf8 + "<r><![CDATA[a]]><![CDATA[b]]></r>\n", true},
    };
    for (const Case& c : cases) {
        ReadDocument tree = parse_xml(c.document, "x.xml", {.parser = OPTIONS});
        ASSERT_TRUE(tree.doc) << c.document;
        std::string whole;
        ASSERT_TRUE(serialize_document(tree.doc.get(), whole));
        EXPECT_EQ(expect_agrees(whole, whole), c.walked) << whole;
        // Any other bytes: the document as written, and the whole write with one byte
        // changed, left out or added anywhere (the tree they give changes with them).
        expect_agrees(c.document, c.document);
        for (size_t at = 0; at < whole.size(); ++at) {
            std::string changed = whole;
            changed[at] = changed[at] == 'x' ? 'y' : 'x';
            expect_agrees(changed, whole + " changed at " + std::to_string(at));
            expect_agrees(whole.substr(0, at) + whole.substr(at + 1),
                          whole + " without " + std::to_string(at));
            expect_agrees(whole.substr(0, at) + " " + whole.substr(at),
                          whole + " with a space at " + std::to_string(at));
        }
    }
}
