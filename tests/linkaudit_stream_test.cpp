// The checker's streaming readings held to its tree readings (fuzz/stream_check.hpp): what a
// run registers and records of each object of the example CSDB and the sample CSDBs as a
// source (with the copies and forms of an update run), what it reports of it as a target read
// again, which must all stream, and of documents where the two could part: where the address
// stands, references of both vocabularies, lines past libxml2's 16 bits, -c and -e, items an
// update cannot judge, the kinds that --check adds, the html report's publication trees.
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

TEST(LinkauditStream, AgreesWithTheTreeOnEverySampleObject) {
    test::expect_every_sample_streams(stream_check::check_checker);
}

// What an update run reads again: every sample object as the update writes it, which the
// walk of its form tells from the bytes without the tree where it declares UTF-8.
TEST(LinkauditStream, AgreesWithTheTreeOnEverySampleObjectAsWritten) {
    size_t walked = 0;
    const std::vector<std::string> objects = test::sample_objects();
    for (const std::string& object : objects) {
        const std::string bytes = test::read_file(object);
        stream_check::Outcome outcome = stream_check::check_checker_as_written(bytes);
        EXPECT_EQ(outcome.described(), "") << object;
        EXPECT_FALSE(outcome.left_to_tree) << object;
        if (bytes.find("encoding=\"UTF-8\"") != std::string::npos ||
            bytes.find("encoding=\"utf-8\"") != std::string::npos) {
            EXPECT_FALSE(outcome.form_left_to_tree) << object;
            ++walked;
        }
    }
    EXPECT_GT(walked, 20u);
}

const std::string ref = dm_ref("EX", "041");

struct StreamCase {
    const char* name;
    std::string bytes;
};

const StreamCase cases[] = {
    {"Module", data_module("040", "T", ref + old_dm_ref("EX", "042") + "<refdm/><refdm>x</refdm>")},
    // The first address in document order, wherever it stands; a reference inside a reference.
    {"AddressInsideAReference",
     "<pm><dmRef><dmAddress><dmIdent><dmCode modelIdentCode='IN'/></dmIdent></dmAddress>" + ref +
         "</dmRef>" + data_module("041", "T", "").substr(9) + "</pm>"},
    {"AddressInANamespace",
     "<dmodule xmlns:x='urn:x'><x:dmAddress/>" + data_module("041", "T", ref).substr(9)},
    {"ExternalPublications",
     "<externalPubs><externalPubAddress><externalPubIdent><externalPubCode "
     "pubCodingScheme='S'>A</externalPubCode></externalPubIdent></externalPubAddress>"
     "<externalPubAddress><externalPubIdent><externalPubTitle>B</externalPubTitle>"
     "</externalPubIdent></externalPubAddress><content><externalPubRef><externalPubRefIdent>"
     "<externalPubCode>A</externalPubCode></externalPubRefIdent></externalPubRef></content>"
     "<dmAddress><dmIdent><dmCode modelIdentCode='FP'/></dmIdent></dmAddress></externalPubs>"},
    {"Comment",
     "<comment><identAndStatusSection><commentAddress><commentIdent><commentCode "
     "modelIdentCode='EX' senderIdent='1' yearOfDataIssue='2' seqNumber='3' commentType='q'/>"
     "<language languageIsoCode='en' countryIsoCode='US'/></commentIdent></commentAddress>"
     "</identAndStatusSection><commentContent>" +
         ref + "</commentContent></comment>"},
    {"ContentTwiceAndNested",
     data_module("040", "T", ref + "<content>" + dm_ref("IN", "001") + "</content>") + ""},
    {"EntitiesInCodes",
     data_module("040", "&t;", old_dm_ref("&m;", "041"),
                 "<!DOCTYPE dmodule [<!ENTITY m \"EN\"><!ENTITY t \"Title\">]>\n")},
    // An update cannot judge an item that holds an entity reference by its form.
    {"EntityInAReferencesItems",
     data_module("040", "T", ref + std::string(ref).replace(ref.find("old"), 3, "&t;") + ref,
                 "<!DOCTYPE dmodule [<!ENTITY t \"Title\">]>\n")},
    // Items whose names are in namespaces declared above the address, on the root: a copy
    // declares them as it does from the whole tree.
    {"ItemsInNamespacesOfTheRoot", "<dmodule xmlns:x='urn:x' xmlns:y='urn:y'>" +
                                       data_module("040", "<x:b y:a='1'>T</x:b>", ref).substr(9)},
    // What a reference holds besides its elements (comments, processing instructions, CDATA,
    // a reference inside it, a refdm that is none), and names in namespaces and with prefixes
    // never declared, which the lookups of its code take or pass over as on its tree.
    {"NodesInsideReferences",
     data_module("040", "T",
                 "<dmRef><!--c--><?x y?><dmRefIdent><dmCode " + dm_code_attributes("EX", "041") +
                     "/><issueInfo issueNumber='002' inWork='01'/></dmRefIdent><dmRefAddressItems>"
                     "<dmTitle><techName>" +
                     dm_ref("EX", "042") + "</techName></dmTitle></dmRefAddressItems></dmRef>" +
                     std::string(old_dm_ref("EX", "043"))
                         .replace(13, 21, "<modelic><![CDATA[E]]><!--c-->X<?p q?></modelic>") +
                     "<refdm><!--c--></refdm>")},
    {"NamesInNamespacesInsideReferences",
     "<dmodule xmlns:x='urn:x'>" +
         data_module("040", "T",
                     "<dmRef><dmRefIdent><dmCode x:modelIdentCode='XX' y:learnCode='AB' "
                     "learnEventCode='C' " +
                         dm_code_attributes("EX", "041") +
                         "/><x:language languageIsoCode='de' countryIsoCode='DE'/><z:issueInfo "
                         "issueNumber='003' inWork='00'/></dmRefIdent></dmRef>")
             .substr(9)},
    {"LinesPast65535", data_module("040", "T", std::string(70000, '\n') + ref + "\n" + ref)},
    // Publication modules as the html report draws them, in both vocabularies: the first
    // title on either path, the first content, entries nested (one in a namespace, one with a
    // prefix never declared, one inside an entry's title, none of those but the first an
    // entry), entry titles, references of every kind (a refdm without a child element too).
    {"PublicationTree",
     "<!DOCTYPE pmodule [<!ENTITY t \"Entity title\">]>\n<pmodule xmlns:x='urn:x'>"
     "<identAndStatusSection><pmAddress><pmAddressItems><pmTitle>&t; <b>bold</b></pmTitle>"
     "<pmTitle>second</pmTitle></pmAddressItems></pmAddress></identAndStatusSection>"
     "<idstatus><pmaddres><pmtitle>older</pmtitle></pmaddres></idstatus><content>"
     "<pmEntry><pmEntryTitle>One</pmEntryTitle>" +
         ref +
         "<pmRef><pmRefIdent><pmCode modelIdentCode='EX' pmIssuer='1' pmNumber='2' pmVolume='3'/>"
         "</pmRefIdent><pmRefAddressItems><pmTitle>P</pmTitle></pmRefAddressItems></pmRef>"
         "<externalPubRef><externalPubRefIdent><externalPubCode>E</externalPubCode>"
         "</externalPubRefIdent></externalPubRef><x:pmEntry><pmEntryTitle>Two</pmEntryTitle>" +
         ref + "<p:pmEntry>" + ref + "</p:pmEntry></x:pmEntry><pmEntryTitle>Last" + "<pmEntry>" +
         ref + "</pmEntry></pmEntryTitle><refdm/></pmEntry>" + std::string(70000, '\n') +
         "<pmEntry>" + old_dm_ref("EX", "042") + "</pmEntry></content><content><pmEntry>" + ref +
         "</pmEntry></content></pmodule>"},
    {"OlderPublicationTree",
     "<pm><idstatus><pmaddres><pmtitle>Older</pmtitle></pmaddres></idstatus><pmcontent>"
     "<pmentry><title>T</title>" +
         old_dm_ref("EX", "041") +
         "<pmentry><refpm><pmc>EX</pmc></refpm></pmentry></pmentry>"
         "</pmcontent></pm>"},
    // Every kind that --check adds, valid and not: graphics by name and by declared entity
    // (the checked file itself, or none), internal and applicability references to ids of
    // elements in no namespace, in a declared one and with a prefix never declared (the
    // tree names it with its prefix), attributes in a namespace (which name nothing), a
    // fragment and a comment reference inside another reference (their order), an ICN's
    // metadata, outside the content (-c) and past line 65535.
    {"AddedKinds",
     "<!DOCTYPE dmodule [<!ENTITY ICN-E SYSTEM \"DMC-STREAM.XML\"><!ENTITY ICN-N SYSTEM "
     "\"none.png\"><!ENTITY ICN-W SYSTEM \"http://x/w.png\">]>\n" +
         data_module(
             "040", "T<internalRef internalRefId='nowhere'/>",
             "<graphic infoEntityIdent='ICN-E'/><graphic infoEntityIdent='ICN-N'/>"
             "<graphic infoEntityIdent='ICN-W'/><graphic infoEntityIdent='ICN-M' id='g'/>"
             "<figure id='f'/><x:table xmlns:x='urn:x' id='t'/><p:table id='u'/>"
             "<applic id='a'/><internalRef internalRefId='f' internalRefTargetType='irtt01'/>"
             "<internalRef internalRefId='t' internalRefTargetType='irtt02'/>"
             "<internalRef internalRefId='u' internalRefTargetType='irtt02'/>"
             "<internalRef x:internalRefId='f' xmlns:x='urn:x'/><internalRef q:internalRefId='f'/>"
             "<internalRef internalRefId='nowhere'/><xref xrefid='g' xidtype='figure'/>"
             "<para applicRefId='a'/><para applicRefId='f'/><para p:applicRefId='f' p:id='z'/>"
             "<dmRef referredFragment='f'><dmRefIdent><dmCode " +
                 dm_code_attributes("EX", "040") +
                 "/></dmRefIdent><commentRef><commentRefIdent><commentCode modelIdentCode='EX' "
                 "senderIdent='1' yearOfDataIssue='2' seqNumber='3' commentType='q'/>"
                 "</commentRefIdent></commentRef></dmRef><refdm referredFragment='f'/>"
                 "<icnMetadataIdent><imfCode imfIdentIcn='M'/></icnMetadataIdent>" +
                 std::string(70000, '\n') + "<graphic boardno='ICN-B'/><xref xrefid='f'/>",
             "", "EX")},

    {"Truncated", data_module("040", "T", ref).substr(0, 500)},
    {"Garbage", garbage(2048)},
};

class LinkauditStreamCases : public ::testing::TestWithParam<StreamCase> {};

TEST_P(LinkauditStreamCases, AgreesWithTheTree) {
    stream_check::Outcome outcome = stream_check::check_checker(GetParam().bytes);
    EXPECT_EQ(outcome.described(), "");
    EXPECT_FALSE(outcome.left_to_tree);
}

INSTANTIATE_TEST_SUITE_P(Documents, LinkauditStreamCases, ::testing::ValuesIn(cases),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
