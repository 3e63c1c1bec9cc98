// The object lister's streaming reading held to its tree reading (fuzz/stream_check.hpp): rows
// of every kind and official-issue verdicts, on every object of the example CSDB and the
// sample CSDBs, which must all stream, and on documents where the kept part of the tree could
// differ from the whole: nodes named like the section, prefixes, entities, nesting.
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

TEST(InventoryStream, AgreesWithTheTreeOnEverySampleObject) {
    test::expect_every_sample_streams(stream_check::check_inventory);
}

// `module` with `from` replaced by `to` once.
std::string with(std::string module, const std::string& from, const std::string& to) {
    module.replace(module.find(from), from.size(), to);
    return module;
}

const std::string module = data_module("040", "Engine &amp; gear\tbox\nunit", "");
const std::string section = "<identAndStatusSection>";

using test::StreamCase;

const StreamCase cases[] = {
    {"WholeModule", module, true},
    // The row's lookups take the first child of the name, whatever its type.
    {"InstructionNamedLikeTheSection",
     with(module, section, "<?identAndStatusSection x?>" + section), true},
    {"EntityReferenceNamedLikeTheSection",
     "<!DOCTYPE dmodule [<!ENTITY identAndStatusSection \"<x/>\">]>\n" +
         with(module, section, "&identAndStatusSection;" + section),
     true},
    {"SecondSectionIgnored",
     with(module, section, "<identAndStatusSection><dmAddress/></identAndStatusSection>" + section),
     true},
    {"SectionDeeperDown", with(module, section, "<x>" + section) + "</x>", true},
    {"DeclaredPrefixes",
     with(with(module, "<dmodule>", "<dmodule xmlns:x='urn:x'>"), section,
          "<x:identAndStatusSection>"),
     true},
    {"UndeclaredPrefix", with(module, section, "<p:identAndStatusSection/>" + section), true},
    {"TitleEntitiesAndComments",
     "<!DOCTYPE dmodule [<!ENTITY e \"in&#9;entity\">]>\n" +
         with(module, "<techName>", "<techName>&e;<!--c--><?p?><![CDATA[x]]>"),
     true},
    {"InWorkFromAnEntityAndNested",
     "<!DOCTYPE dmodule [<!ENTITY zero \"00\">]>\n" +
         with(with(module, "inWork=\"00\"", "inWork=\"&zero;\""), "<content>",
              "<content><dmIdent><issueInfo inWork='01'/></dmIdent>"),
     true},
    {"InWorkInANamespaceOrPrefixed",
     with(module, "<dmIdent>",
          "<dmIdent><issueInfo xmlns='urn:x' inWork='01'/><issueInfo xmlns:x='urn:x' "
          "x:inWork='02'/>"),
     true},
    {"Truncated", module.substr(0, 400), true},
    {"XmlId", with(module, "<content>", "<content xml:id='c'>"), false},
    {"DeclaredDefault",
     "<!DOCTYPE dmodule [<!ATTLIST issueInfo inWork CDATA \"00\">]>\n" +
         with(module, " inWork=\"00\"", ""),
     false},
};

class InventoryStreamCases : public ::testing::TestWithParam<StreamCase> {};

TEST_P(InventoryStreamCases, AgreesWithTheTree) {
    const StreamCase& c = GetParam();
    stream_check::Outcome outcome = stream_check::check_inventory(c.bytes);
    EXPECT_EQ(outcome.described(), "");
    EXPECT_EQ(outcome.left_to_tree, !c.streams);
}

INSTANTIATE_TEST_SUITE_P(Documents, InventoryStreamCases, ::testing::ValuesIn(cases),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
