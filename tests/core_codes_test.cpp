/*
 * Checks the text that the code builders make from identification and reference elements, in both
 * the current attribute vocabulary and the older element one. Table rows hold a small document,
 * the name of the element to start from and the expected code. Two helpers parse the document,
 * find that element and hand it to the matching builder, and the tests compare the string that
 * comes back. The builders write into a string owned by the caller, and a part that is missing
 * shows up as "(null)" or is left out, depending on the part.
 */
#include "core/csdb/codes.hpp"
#include "core/xml/xpath.hpp"
#include "tests/support/xml_fixture.hpp"

#include <gtest/gtest.h>

using namespace pellux;
using pellux::test::element;
using pellux::test::parse;

namespace {

// Holds the same eleven values as example_avee below, so both must give EX-A-00-00-00-00A-040A-D.
// Three places join values without a hyphen: subSystemCode with subSubSystemCode (0 and 0 give
// 00), disassyCode with its variant (00A) and infoCode with its variant (040A). A change to one
// constant needs the same change in the other and in the expected codes.
const char* const example_dm_code =
    "modelIdentCode='EX' systemDiffCode='A' systemCode='00' subSystemCode='0' "
    "subSubSystemCode='0' assyCode='00' disassyCode='00' disassyCodeVariant='A' infoCode='040' "
    "infoCodeVariant='A' itemLocationCode='D'";

const char* const example_avee =
    "<avee><modelic>EX</modelic><sdc>A</sdc><chapnum>00</chapnum><section>0</section>"
    "<subsect>0</subsect><subject>00</subject><discode>00</discode><discodev>A</discodev>"
    "<incode>040</incode><incodev>A</incodev><itemloc>D</itemloc></avee>";

// Runs one identification builder on the first-named element of a fresh document. The pm flag
// picks the publication module builder; its default of false lets the data module table leave it
// out.
std::string ident_code(const std::string& xml, const char* ident_name, bool issue, bool lang,
                       bool pm = false) {
    XmlDoc doc = parse(xml);
    // Starts non-empty on purpose: a builder that appended to the string instead of replacing it
    // would leave "stale" at the front and fail the comparison.
    std::string code = "stale";
    if (pm)
        build_pm_code(code, element(doc.get(), ident_name), issue, lang);
    else
        build_dm_code(code, element(doc.get(), ident_name), issue, lang);
    return code;
}

// Picks the builder from the element's own name, so a table row needs no field for its kind. The
// omit_issue flag reaches the data module and publication module builders; comment and ICN
// references ignore it.
std::string ref_code(const std::string& xml, const char* ref_name, bool omit_issue) {
    XmlDoc doc = parse(xml);
    std::string code = "stale";
    xmlNode* ref = element(doc.get(), ref_name);
    std::string name = node_name(ref);
    // Both vocabularies share a builder: pmRef and refpm go here, while dmRef, refdm and addresdm
    // fall through to the last branch. A new kind of reference needs its own test above that
    // branch, or it would be built as a data module reference.
    if (name == "pmRef" || name == "refpm")
        build_pm_ref_code(code, ref, omit_issue);
    else if (name == "commentRef")
        build_comment_ref_code(code, ref);
    else if (name == "infoEntityRef")
        build_icn_ref_code(code, ref);
    else
        build_dm_ref_code(code, ref, omit_issue);
    return code;
}

} // namespace

// One row for either identification table. The field what is printed when the row fails, since the
// expected code alone would not tell which rule broke.
struct IdentCase {
    const char* what;
    // A std::string, not a pointer, because many rows join their document from pieces and the row
    // has to own the result.
    std::string xml;
    const char* ident;
    bool with_issue, with_language;
    const char* expected;
};

TEST(BuildDmCode, Table) {
    // Language stands before issueInfo here, yet the expected code has _001-00 before _en-US: the
    // order of the suffixes is fixed by the builder and not by the document.
    const std::string current = std::string("<dmIdent><dmCode ") + example_dm_code +
                                "/><language languageIsoCode='en' countryIsoCode='US'/>"
                                "<issueInfo issueNumber='001' inWork='00'/></dmIdent>";
    const std::string older = std::string("<dmaddres><dmc>") + example_avee +
                              "</dmc><dmtitle><techname>T</techname></dmtitle>"
                              "<issno issno='001' inwork='00'/>"
                              "<language language='en' country='US'/></dmaddres>";
    // Rules the rows pin down: an extension goes in front as producer-code-; learn codes count as
    // a pair, so H10 with A adds -H10A while H10 alone adds nothing; a language nested inside
    // another element is not taken. A missing attribute of an element that is present reads
    // "(null)", but a missing issue or language element drops its whole suffix even with the flag
    // set. The older issno differs from issueInfo in one point: without inwork it gives 00, where
    // issueInfo without inWork gives "(null)".
    const IdentCase cases[] = {
        {"both flags", current, "dmIdent", true, true, "EX-A-00-00-00-00A-040A-D_001-00_en-US"},
        {"no flags", current, "dmIdent", false, false, "EX-A-00-00-00-00A-040A-D"},
        {"issue only", current, "dmIdent", true, false, "EX-A-00-00-00-00A-040A-D_001-00"},
        {"language only", current, "dmIdent", false, true, "EX-A-00-00-00-00A-040A-D_en-US"},
        {"older vocabulary, avee at depth", older, "dmaddres", true, true,
         "EX-A-00-00-00-00A-040A-D_001-00_en-US"},
        {"extension",
         std::string("<dmIdent><identExtension extensionProducer='KX7Q2' "
                     "extensionCode='XYZ'/><dmCode ") +
             example_dm_code + "/></dmIdent>",
         "dmIdent", true, true, "KX7Q2-XYZ-EX-A-00-00-00-00A-040A-D"},
        {"extension without attributes",
         std::string("<dmIdent><identExtension/><dmCode ") + example_dm_code + "/></dmIdent>",
         "dmIdent", false, false, "(null)-(null)-EX-A-00-00-00-00A-040A-D"},
        {"older extension",
         std::string("<dmaddres><dmcextension><dmeproducer>P</dmeproducer>"
                     "<dmecode>X</dmecode></dmcextension><dmc>") +
             example_avee + "</dmc></dmaddres>",
         "dmaddres", false, false, "P-X-EX-A-00-00-00-00A-040A-D"},
        {"learn codes",
         std::string("<dmIdent><dmCode ") + example_dm_code +
             " learnCode='H10' learnEventCode='A'/>"
             "<issueInfo issueNumber='002' inWork='01'/></dmIdent>",
         "dmIdent", true, false, "EX-A-00-00-00-00A-040A-D-H10A_002-01"},
        {"learn code alone adds nothing",
         std::string("<dmIdent><dmCode ") + example_dm_code + " learnCode='H10'/></dmIdent>",
         "dmIdent", false, false, "EX-A-00-00-00-00A-040A-D"},
        {"flags without issue or language",
         std::string("<dmIdent><dmCode ") + example_dm_code +
             "/><x><language languageIsoCode='en'/></x>"
             "</dmIdent>",
         "dmIdent", true, true, "EX-A-00-00-00-00A-040A-D"},
        {"missing item location and country",
         "<dmIdent><dmCode modelIdentCode='EX' "
         "systemDiffCode='A' systemCode='00' "
         "subSystemCode='0' subSubSystemCode='0' "
         "assyCode='00' disassyCode='00' "
         "disassyCodeVariant='A' infoCode='040' "
         "infoCodeVariant='A'/><language "
         "languageIsoCode='en'/></dmIdent>",
         "dmIdent", false, true, "EX-A-00-00-00-00A-040A-(null)_en-(null)"},
        {"no code element", "<dmIdent><issueInfo issueNumber='1' inWork='2'/></dmIdent>", "dmIdent",
         true, false,
         "(null)-(null)-(null)-(null)(null)-(null)-(null)(null)-(null)(null)-(null)_1-2"},
        {"no identification", "<x/>", "dmIdent", true, true,
         "(null)-(null)-(null)-(null)(null)-(null)-(null)(null)-(null)(null)-(null)"},
        {"current issueInfo without inWork",
         std::string("<dmIdent><dmCode ") + example_dm_code +
             "/><issueInfo issueNumber='003'/></dmIdent>",
         "dmIdent", true, false, "EX-A-00-00-00-00A-040A-D_003-(null)"},
        {"older issno without inwork defaults to 00",
         std::string("<dmaddres><dmc>") + example_avee + "</dmc><issno issno='003'/></dmaddres>",
         "dmaddres", true, false, "EX-A-00-00-00-00A-040A-D_003-00"},
        {"letter case kept",
         "<dmIdent><dmCode modelIdentCode='ex' systemDiffCode='a' "
         "systemCode='00' subSystemCode='0' subSubSystemCode='0' "
         "assyCode='00' disassyCode='00' disassyCodeVariant='a' "
         "infoCode='040' infoCodeVariant='a' itemLocationCode='d'/>"
         "<language languageIsoCode='EN' countryIsoCode='us'/></dmIdent>",
         "dmIdent", false, true, "ex-a-00-00-00-00a-040a-d_EN-us"},
    };
    // Leaves pm at its default, so these rows go through build_dm_code.
    for (const IdentCase& c : cases)
        EXPECT_EQ(ident_code(c.xml, c.ident, c.with_issue, c.with_language), c.expected) << c.what;
}

TEST(BuildPmCode, Table) {
    // A publication module code has four parts, all joined by hyphens, hence four "(null)" when
    // nothing is found. Prefix and suffixes follow the data module rules: the older row has no
    // inwork and no language, so both flags together add just _002-00.
    const IdentCase cases[] = {
        {"current, both flags",
         "<pmIdent><identExtension extensionProducer='P' extensionCode='X'/>"
         "<pmCode modelIdentCode='EX' pmIssuer='K0378' pmNumber='00001' pmVolume='00'/>"
         "<language languageIsoCode='en' countryIsoCode='US'/>"
         "<issueInfo issueNumber='002' inWork='00'/></pmIdent>",
         "pmIdent", true, true, "P-X-EX-K0378-00001-00_002-00_en-US"},
        {"older vocabulary",
         "<pmaddres><pmc><modelic>EX</modelic><pmissuer>K0378</pmissuer><pmnumber>00001"
         "</pmnumber><pmvolume>00</pmvolume></pmc><issno issno='002'/></pmaddres>",
         "pmaddres", true, true, "EX-K0378-00001-00_002-00"},
        {"extension deeper down does not count",
         "<pmIdent><x><identExtension extensionProducer='P' extensionCode='X'/></x>"
         "<pmCode modelIdentCode='EX' pmIssuer='K' pmNumber='1' pmVolume='0'/></pmIdent>",
         "pmIdent", false, false, "EX-K-1-0"},
        {"no identification", "<x/>", "pmIdent", true, true, "(null)-(null)-(null)-(null)"},
    };
    // The trailing true sends the rows to build_pm_code.
    for (const IdentCase& c : cases)
        EXPECT_EQ(ident_code(c.xml, c.ident, c.with_issue, c.with_language, true), c.expected)
            << c.what;
}

// Like IdentCase, but the issue flag has the opposite sense: true leaves the issue out. There is
// no flag for language, which is written whenever the reference holds one.
struct RefCase {
    const char* what;
    std::string xml;
    const char* ref;
    bool omit_issue;
    const char* expected;
};

TEST(BuildRefCodes, Table) {
    const std::string dm_ref = std::string("<dmRef><dmRefIdent><dmCode ") + example_dm_code +
                               "/><issueInfo issueNumber='001' inWork='00'/>"
                               "<language languageIsoCode='en' countryIsoCode='US'/>"
                               "</dmRefIdent></dmRef>";
    // The older spelling of dm_ref, with the same values, so the two must give the same code.
    const std::string refdm = std::string("<refdm><dmc>") + example_avee +
                              "</dmc><issno issno='001' inwork='00'/>"
                              "<language language='en' country='US'/></refdm>";
    // The prefix tells the kind: DMC- and PMC- turn into DME- and PME- once an extension is
    // present, and comments take COM-. An ICN reference gets no prefix, as its attribute already
    // holds the full identifier, and so a missing one reads as a bare "(null)". In the refdm row
    // without dmc the avee is still found, and its issno without inwork again gives 00.
    const RefCase cases[] = {
        {"dmRef", dm_ref, "dmRef", false, "DMC-EX-A-00-00-00-00A-040A-D_001-00_en-US"},
        {"dmRef omitting issue", dm_ref, "dmRef", true, "DMC-EX-A-00-00-00-00A-040A-D_en-US"},
        {"refdm equals dmRef", refdm, "refdm", false, "DMC-EX-A-00-00-00-00A-040A-D_001-00_en-US"},
        {"refdm with avee as direct child",
         std::string("<refdm>") + example_avee + "<issno issno='001'/></refdm>", "refdm", false,
         "DMC-EX-A-00-00-00-00A-040A-D_001-00"},
        {"addresdm", std::string("<addresdm><dmc>") + example_avee + "</dmc></addresdm>",
         "addresdm", false, "DMC-EX-A-00-00-00-00A-040A-D"},
        {"extension and learn codes",
         std::string("<dmRef><dmRefIdent><identExtension extensionProducer='KX7Q2' "
                     "extensionCode='XYZ'/><dmCode ") +
             example_dm_code + " learnCode='H10' learnEventCode='A'/></dmRefIdent></dmRef>",
         "dmRef", false, "DME-KX7Q2-XYZ-EX-A-00-00-00-00A-040A-D-H10A"},
        {"dmRef without identification", "<dmRef/>", "dmRef", false,
         "DMC-(null)-(null)-(null)-(null)(null)-(null)-(null)(null)-(null)(null)-(null)"},
        {"pmRef",
         "<pmRef><pmRefIdent><identExtension extensionProducer='P' extensionCode='X'/>"
         "<pmCode modelIdentCode='EX' pmIssuer='K' pmNumber='1' pmVolume='0'/>"
         "<issueInfo issueNumber='003' inWork='01'/><language languageIsoCode='fr' "
         "countryIsoCode='FR'/></pmRefIdent></pmRef>",
         "pmRef", false, "PME-P-X-EX-K-1-0_003-01_fr-FR"},
        {"refpm omitting issue",
         "<refpm><pmc><modelic>EX</modelic><pmissuer>K</pmissuer><pmnumber>1</pmnumber>"
         "<pmvolume>0</pmvolume></pmc><issno issno='3' inwork='1'/></refpm>",
         "refpm", true, "PMC-EX-K-1-0"},
        {"commentRef",
         "<commentRef><commentRefIdent><commentCode modelIdentCode='EX' "
         "senderIdent='K' yearOfDataIssue='2026' seqNumber='00001' "
         "commentType='q'/><language languageIsoCode='en' countryIsoCode='US'/>"
         "</commentRefIdent></commentRef>",
         "commentRef", false, "COM-EX-K-2026-00001-q_en-US"},
        {"commentRef with missing fields",
         "<commentRef><commentRefIdent><commentCode "
         "modelIdentCode='EX'/></commentRefIdent></commentRef>",
         "commentRef", false, "COM-EX-(null)-(null)-(null)-(null)"},
        {"infoEntityRef", "<infoEntityRef infoEntityRefIdent='ICN-EX-A-001-01'/>", "infoEntityRef",
         false, "ICN-EX-A-001-01"},
        {"infoEntityRef without ident", "<infoEntityRef/>", "infoEntityRef", false, "(null)"},
    };
    for (const RefCase& c : cases)
        EXPECT_EQ(ref_code(c.xml, c.ref, c.omit_issue), c.expected) << c.what;
}

TEST(BuildIcnRefCode, AttributeNodeGivesItsValue) {
    XmlDoc doc = parse("<graphic infoEntityIdent='ICN-EX-00001-001-01'/>");
    xmlNode* graphic = xmlDocGetRootElement(doc.get());
    std::string code;
    // The builder accepts an attribute as well as an element. The cast works because xmlAttr
    // begins with the same fields as xmlNode, type included, and properties is the first
    // attribute, here the one that graphic has.
    build_icn_ref_code(code, reinterpret_cast<xmlNode*>(graphic->properties));
    EXPECT_EQ(code, "ICN-EX-00001-001-01");
}

// Shows the order of fallbacks: the code, preceded by its scheme and a space if there is one;
// without a code the title, line break kept; without either, "(null)".
TEST(BuildExternalPubCode, Table) {
    struct Case {
        const char* xml;
        const char* expected;
    } cases[] = {
        {"<externalPubIdent><externalPubCode pubCodingScheme='XYZ'>ABC-123</externalPubCode>"
         "<externalPubTitle>T</externalPubTitle></externalPubIdent>",
         "XYZ ABC-123"},
        {"<externalPubIdent><externalPubCode>ABC-123</externalPubCode></externalPubIdent>",
         "ABC-123"},
        {"<externalPubIdent><externalPubTitle>Line one\nline two</externalPubTitle>"
         "</externalPubIdent>",
         "Line one\nline two"},
        {"<externalPubIdent><x/></externalPubIdent>", "(null)"},
    };
    for (const Case& c : cases) {
        XmlDoc doc = parse(c.xml);
        std::string code;
        build_external_pub_code(code, xmlDocGetRootElement(doc.get()));
        EXPECT_EQ(code, c.expected) << c.xml;
    }
    // A null element is valid input and gives the same "(null)" as an element with neither code
    // nor title. The loop above starts from empty strings, so this is also the check that old
    // content is replaced.
    std::string code = "stale";
    build_external_pub_code(code, nullptr);
    EXPECT_EQ(code, "(null)");
}

// The text comes from the document and has no fixed limit, so a builder that went through a buffer
// of fixed size would cut this title of 5000 characters and fail here.
TEST(BuildCodes, LongValuesAreKeptWhole) {
    std::string title(5000, 'T');
    XmlDoc doc = parse("<externalPubIdent><externalPubTitle>" + title +
                       "</externalPubTitle></externalPubIdent>");
    std::string code;
    build_external_pub_code(code, xmlDocGetRootElement(doc.get()));
    EXPECT_EQ(code, title);
}
