// The reference lister's streaming reading held to its tree reading (fuzz/stream_check.hpp):
// on every object of the example CSDB and the sample CSDBs, which must all stream, and on a
// table of documents where the two could part: entities, namespaces, nesting, the context of
// -c, hostile files, and what is left to the tree reading.
#include "fuzz/hostile_files.hpp"
#include "fuzz/stream_check.hpp"
#include "tests/support/cli_harness.hpp"
#include "tests/support/stream_cases.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pellux;
using namespace pellux::hostile;

namespace {

TEST(CitationsStream, AgreesWithTheTreeOnEverySampleObject) {
    test::expect_every_sample_streams(stream_check::check_citations);
}

// A document of a few lines whose root is `root` (a start tag), holding `body`.
std::string document(const std::string& root, const std::string& body,
                     const std::string& prolog = "") {
    std::string name = root.substr(1, root.find_first_of(" >") - 1);
    return prolog + root + body + "</" + name + ">\n";
}

const std::string ref = dm_ref("EX", "041");
const std::string internal_subset = "<!DOCTYPE dmodule [\n<!ENTITY model \"EN\">\n"
                                    "<!ENTITY icn \"ICN-&model;-1\">\n<!ENTITY refs \"" +
                                    dm_ref("IN", "042") + "<graphic boardno='ICN-IN'/>\">\n]>\n";

using test::StreamCase;

const StreamCase cases[] = {
    {"EntitiesInCodesAndAttributes",
     data_module("040", "T", old_dm_ref("&model;", "041") + "<graphic infoEntityIdent='&icn;'/>",
                 internal_subset),
     true},
    // Elements of an entity's replacement text lie below an entity reference in the tree, where
    // the selection does not look; referred to twice, the entity is parsed once.
    {"ReferencesInsideEntityText",
     data_module("040", "T", "&refs;" + ref + "&refs;", internal_subset), true},
    {"UndeclaredEntity",
     data_module("040", "T", old_dm_ref("&nothing;", "041"),
                 "<!DOCTYPE dmodule [<!ENTITY % p 'x'>%p;]>\n"),
     true},
    {"DefaultNamespace", document("<dmodule xmlns='urn:x'>", ref + "<p xmlns=''>" + ref + "</p>"),
     true},
    {"PrefixesDeclaredAbove",
     document("<dmodule xmlns:x='urn:x' xmlns:y='urn:y'>",
              "<p xmlns:x='urn:other'><dmRef><dmRefIdent><dmCode x:modelIdentCode='NS' "
              "modelIdentCode='EX'/><x:issueInfo issueNumber='009' inWork='00'/></dmRefIdent>"
              "</dmRef><y:dmRef/><graphic y:boardno='Y' boardno='B'/></p>"),
     true},
    {"UndeclaredPrefixes",
     document("<dmodule>", "<p:dmRef/><graphic q:boardno='Q' infoEntityIdent='I'/>" + ref), true},
    {"NestedReferences",
     document("<dmodule>", "<content><dmRef boardno='OUTER'><dmRefIdent><dmCode "
                           "modelIdentCode='A'/></dmRefIdent><dmRefAddressItems><pmRef><refpm/>"
                           "</pmRef><graphic infoEntityIdent='INNER'/></dmRefAddressItems>"
                           "</dmRef></content>"),
     true},
    {"RootIsAReference", document("<dmRef boardno='ROOT'>", ref), true},
    // Every value of a code as the stream reads it where the tree looks it up: extensions and
    // learn codes, the first of two parts, attributes before elements of the same name, an
    // older issno without inwork, values in prefixed attributes (get_prop's any namespace for
    // a publication module's extension and a comment's fields, XPath's none elsewhere), text
    // split by comments and entity references, and parts of no reference kind's lookups.
    {"EveryPartOfACode",
     document("<dmodule xmlns:x='urn:x'>",
              "<dmRef><dmRefIdent><identExtension extensionProducer='P' x:extensionCode='X'/>"
              "<dmCode x:modelIdentCode='NS' learnCode='H10' learnEventCode='A'/><dmCode "
              "modelIdentCode='SECOND'/><issueInfo issueNumber='002'/><language "
              "countryIsoCode='DE'/></dmRefIdent><language languageIsoCode='fr'/></dmRef>"
              "<refdm><dmcextension><dmeproducer>D<!--c-->E&amp;&model;</dmeproducer>"
              "</dmcextension><dmc><avee modelic='ATTR'><modelic>TEXT</modelic><sdc><b>S</b>D"
              "</sdc></avee></dmc><avee><modelic>LATER</modelic></avee><issno issno='003'/>"
              "</refdm><pmRef><pmRefIdent><identExtension x:extensionProducer='XP' "
              "extensionCode='C'/><pmCode modelIdentCode='PM' pmIssuer='1' pmNumber='2' "
              "pmVolume='3'/></pmRefIdent></pmRef><refpm><pmc><modelic>O</modelic></pmc>"
              "<issno issno='004' inwork='01'/><language language='de' country='AT'/></refpm>"
              "<commentRef><commentRefIdent><commentCode x:modelIdentCode='CM' senderIdent='S'/>"
              "<language x:languageIsoCode='sv' countryIsoCode='SE'/></commentRefIdent>"
              "</commentRef><infoEntityRef x:infoEntityRefIdent='ICN-X'/><infoEntityRef/>",
              "<!DOCTYPE dmodule [<!ENTITY model \"M<!--in-->&amp;N\">]>\n"),
     true},
    {"ContextsOfContentOnly",
     document("<dmodule>", ref + "<dml>" + ref + "<content>" + dm_ref("IN", "001") +
                               "</content></dml>" + dm_ref("AFTER", "001") + "<content>" +
                               dm_ref("SECOND", "001") + "</content><symbol boardno='LAST'/>"),
     true},
    {"NoContentElement", document("<pm>", "<pmEntry>" + ref + "<symbol boardno='S'/></pmEntry>"),
     true},
    {"CommentsCdataAndInstructionsInsideAReference",
     document("<dmodule>", "<refdm><!--c--><avee><modelic><![CDATA[C]]>D<?pi x?>E</modelic>"
                           "</avee></refdm>"),
     true},
    {"Latin1",
     data_module("088", "T", dm_ref("\xC9X", "016"),
                 "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"),
     true},
    {"Utf16",
     utf16le(data_module("016", "T", dm_ref("\u00c9X", "088"),
                         "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n")),
     true},
    {"BillionLaughs",
     data_module("040", "&lol9;", old_dm_ref("&lol9;", "041"), billion_laughs_prolog()), true},
    {"Truncated", data_module("040", "T", ref).substr(0, 300), true},
    {"NulByte", document("<dmodule>", ref + std::string(1, '\0') + ref), true},
    {"Garbage", garbage(4096), true},
    {"Empty", "", true},
    {"NestingDeeperThanLibxml2Allows", data_module("040", "T", ref + nesting(300)), true},
    // The tree builder registers IDs (declared ones and xml:id), applies declared defaults and
    // fails on a text node too long for it, each in words of its own.
    {"XmlId", document("<dmodule>", ref + "<para xml:id='a'/><para xml:id='a'/>"), false},
    {"DeclaredAttribute",
     data_module("040", "T", ref, "<!DOCTYPE dmodule [<!ATTLIST dmCode id ID #IMPLIED>]>\n"),
     false},
    {"TextTooLongForOneNode",
     data_module("040", std::string(6'000'000, 'x') + "&amp;" + std::string(6'000'000, 'x'), ref),
     false},
};

class CitationsStreamCases : public ::testing::TestWithParam<StreamCase> {};

TEST_P(CitationsStreamCases, AgreesWithTheTree) {
    const StreamCase& c = GetParam();
    stream_check::Outcome outcome = stream_check::check_citations(c.bytes);
    EXPECT_EQ(outcome.described(), "");
    EXPECT_EQ(outcome.left_to_tree, !c.streams);
}

INSTANTIATE_TEST_SUITE_P(Documents, CitationsStreamCases, ::testing::ValuesIn(cases),
                         [](const auto& row) { return std::string(row.param.name); });

// A document left to the tree reading is read twice, its messages given once: those of the
// tree reading.
TEST(CitationsStream, ADocumentLeftToTheTreeHasItsMessagesOnce) {
    test::TempDir dir;
    dir.write("DMC-A.XML", document("<dmodule>", "<p:dmRef/>" + ref + "<para xml:id='1'/>"));
    test::expect_run(dir, PELLUX_CITATIONS_BIN, {"-a", "DMC-A.XML"},
                     "DMC-EX-A-00-00-00-00A-041A-D\n",
                     "DMC-A.XML:1: namespace error : Namespace prefix p on dmRef is not defined\n"
                     "<dmodule><p:dmRef/><dmRef><dmRefIdent><dmCode modelIdentCode=\"EX\" "
                     "systemDiffCode\n                 ^\n"
                     "DMC-A.XML:1: validity error : xml:id : attribute value 1 is not an NCName\n"
                     "e><techName>old</techName></dmTitle></dmRefAddressItems></dmRef><para "
                     "xml:id='1'\n" +
                         std::string(79, ' ') + "^\n",
                     0);
}

} // namespace
