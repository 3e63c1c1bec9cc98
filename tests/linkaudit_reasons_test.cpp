// Why a reference is invalid, and the gnu, JSON and SARIF forms of the report.
#include "core/xml/element_lines.hpp"
#include "core/xml/xpath.hpp"
#include "linkaudit/findings.hpp"
#include "linkaudit/formats.hpp"
#include "linkaudit/registry.hpp"
#include "linkaudit/selection.hpp"
#include "tests/linkaudit_fixtures.hpp"

#include <filesystem>

using namespace pellux;
using namespace pellux::linkaudit;
using namespace pellux::test;
using namespace pellux::test::la;

namespace {

std::string in_language(std::string module, const std::string& lang, const std::string& country) {
    std::string from = "languageIsoCode=\"en\" countryIsoCode=\"US\"";
    module.replace(module.find(from), from.size(),
                   "languageIsoCode=\"" + lang + "\" countryIsoCode=\"" + country + "\"");
    return module;
}

// Registers each document's first address, as a run that copies nothing does.
void register_all(Registry& registry, const std::vector<std::string>& documents,
                  std::vector<XmlDoc>& keep) {
    for (const std::string& text : documents) {
        keep.push_back(parse_text(text));
        XPathObject found = eval_xpath(keep.back().get(), nullptr,
                                       XPathExpr("//dmAddress|//pmAddress|//externalPubAddress"));
        ASSERT_FALSE(nodes_of(found).empty()) << text;
        Expected<RegistryEntry> entry =
            prepare_entry(nodes_of(found).front(), AddressCopy::NONE, false);
        ASSERT_TRUE(entry) << text;
        registry.add(std::move(*entry));
    }
}

// The invalid reference that the first reference element of `target` makes.
InvalidReference explain(const Registry& registry, const std::string& target) {
    XmlDoc doc = parse_text(target);
    std::vector<xmlNode*> refs = select_references(doc.get(), false, true);
    EXPECT_FALSE(refs.empty());
    return explain_invalid(identify_reference(refs.front()), "T.XML",
                           element_line(refs.front(), {}), registry);
}

} // namespace

TEST(LinkauditReasons, TheNearestReasonAndWhatIsRegistered) {
    Registry registry;
    std::vector<XmlDoc> keep;
    register_all(registry,
                 {data_module(Module().info("040").issue_number("001")),
                  in_language(data_module(Module().info("040").issue_number("002")), "de", "DE"),
                  data_module(Module().info("040").issue_number("003")),
                  data_module(Module().info("040").issue_number("003")),
                  pub_module("00001", "P", "2020"),
                  "<externalPubs><externalPubAddress><externalPubIdent><externalPubCode>"
                  "X-1</externalPubCode></externalPubIdent></externalPubAddress></externalPubs>"},
                 keep);
    struct Case {
        std::string ref;
        Reason reason;
        std::vector<std::string> registered;
        std::string text;
    } cases[] = {
        {dm_ref("999"), Reason::UNKNOWN_CODE, {}, "no object of this code is registered"},
        {dm_ref("999", issue("001") + language()),
         Reason::UNKNOWN_CODE,
         {},
         "no object of this code is registered"},
        // A missing issue beside present ones: each registered issue once, in registry order.
        {dm_ref("040", issue("004")),
         Reason::UNREGISTERED_ISSUE,
         {"001-00", "002-00", "003-00"},
         "issue 004-00 is not registered, only 001-00, 002-00, 003-00"},
        {dm_ref("040", issue("001", "01") + language()),
         Reason::UNREGISTERED_ISSUE,
         {"001-00", "002-00", "003-00"},
         "issue 001-01 is not registered, only 001-00, 002-00, 003-00"},
        // The issue is there, not in that language: the languages of that issue.
        {dm_ref("040", issue("002") + language()),
         Reason::UNREGISTERED_LANGUAGE,
         {"de-DE"},
         "language en-US is not registered, only de-DE"},
        {dm_ref("040", language("fr", "FR")),
         Reason::UNREGISTERED_LANGUAGE,
         {"en-US", "de-DE"},
         "language fr-FR is not registered, only en-US, de-DE"},
        {pm_ref("00001", language("de", "DE")),
         Reason::UNREGISTERED_LANGUAGE,
         {"en-US"},
         "language de-DE is not registered, only en-US"},
        {pm_ref("00002"), Reason::UNKNOWN_CODE, {}, "no object of this code is registered"},
        {"<externalPubRef><externalPubRefIdent><externalPubCode>X-2</externalPubCode>"
         "</externalPubRefIdent></externalPubRef>",
         Reason::UNKNOWN_PUBLICATION,
         {},
         "no such publication in the external publications file"},
    };
    for (const Case& c : cases) {
        InvalidReference ref = explain(registry, data_module(Module().content(c.ref)));
        EXPECT_EQ(ref.reason, c.reason) << c.ref;
        EXPECT_EQ(ref.registered, c.registered) << c.ref;
        EXPECT_EQ(reason_text(ref), c.text) << c.ref;
    }
}

TEST(LinkauditFormats, GnuJsonAndSarifOfOneInvalidReference) {
    Registry registry;
    std::vector<XmlDoc> keep;
    register_all(registry, {data_module(Module().info("040").issue_number("001"))}, keep);
    InvalidReference ref =
        explain(registry, data_module(Module().content("\n\n" + dm_ref("040", issue("002")))));
    ref.file = "dir/DMC-A B.XML";
    EXPECT_EQ(gnu_line(ref), "dir/DMC-A B.XML:5: error: invalid reference to data module " +
                                 code("040") +
                                 " (issue 002-00 is not registered, only 001-00) "
                                 "[unregistered-issue]\n");
    EXPECT_EQ(json_line(invalid_json(ref)),
              "{\"type\":\"invalid-reference\",\"file\":\"dir/DMC-A B.XML\",\"line\":5,"
              "\"kind\":\"data module\",\"code\":\"" +
                  code("040") +
                  "\",\"issue\":\"002-00\",\"language\":null,\"reason\":\"unregistered-issue\","
                  "\"registered\":[\"001-00\"]}\n");
    SarifLog log(CHECK_ALL);
    log.add(ref);
    RunSummary summary;
    summary.objects_registered = summary.targets_checked = summary.references_checked = 1;
    summary.invalid_references = summary.targets_with_invalid = 1;
    Json sarif = Json::parse(log.finish(summary));
    EXPECT_EQ(sarif["version"], "2.1.0");
    const Json& run = sarif["runs"][0];
    EXPECT_EQ(run["tool"]["driver"]["name"], "pellux-linkaudit");
    const Json& result = run["results"][0];
    EXPECT_EQ(result["ruleId"], "unregistered-issue");
    EXPECT_EQ(run["tool"]["driver"]["rules"][result["ruleIndex"].get<size_t>()]["id"],
              "unregistered-issue");
    EXPECT_EQ(result["level"], "error");
    const Json& location = result["locations"][0]["physicalLocation"];
    EXPECT_EQ(location["artifactLocation"]["uri"], "dir/DMC-A%20B.XML");
    EXPECT_EQ(location["artifactLocation"]["uriBaseId"], "%SRCROOT%");
    std::string base = run["originalUriBaseIds"]["%SRCROOT%"]["uri"];
    EXPECT_EQ(base, file_uri(std::filesystem::current_path().string()) + "/");
    // One rule per reason of the kinds checked (all of them here), each described in full.
    ASSERT_EQ(run["tool"]["driver"]["rules"].size(), reason_table().size());
    for (const Json& rule : run["tool"]["driver"]["rules"])
        EXPECT_FALSE(rule["fullDescription"]["text"].get<std::string>().empty()) << rule;
    EXPECT_EQ(location["region"]["startLine"], 5);
    EXPECT_EQ(run["properties"]["summary"]["invalid_references"], 1);
}

// A name or code that holds control characters cannot make a gnu line of its own, nor drive
// a terminal: each is escaped, and the line stays one finding.
TEST(LinkauditFormats, GnuLinesEscapeControlCharacters) {
    InvalidReference ref;
    ref.line = 3;
    ref.kind = Kind::DATA_MODULE;
    struct Case {
        std::string file;
        std::string code;
        std::string line;
    } cases[] = {
        {"A.XML", "X",
         "A.XML:3: error: invalid reference to data module X (no object of this "
         "code is registered) [unknown-code]\n"},
        {"A.XML\nFAKE.XML:1: error: forged", "X\x1b[2J\r\t\x7f\xc2\x9b",
         "A.XML\\nFAKE.XML:1: error: forged:3: error: invalid reference to data module "
         "X\\x1b[2J\\r\\t\\x7f\\u009b (no object of this code is registered) [unknown-code]\n"},
        // Other bytes stay: backslashes and UTF-8 beside C1 controls.
        {"a\\b\xc3\xa9.XML", "\xc2\xa0X",
         "a\\b\xc3\xa9.XML:3: error: invalid reference to data module \xc2\xa0X (no object of "
         "this code is registered) [unknown-code]\n"},
    };
    for (const Case& c : cases) {
        ref.file = c.file;
        ref.code = c.code;
        EXPECT_EQ(gnu_line(ref), c.line);
    }
}

// GitHub's workflow commands take '%', CR and LF escaped in values, ':' and ',' too in
// properties; other control characters are escaped as in gnu lines.
TEST(LinkauditFormats, GithubCommandsEscapeHostileNames) {
    InvalidReference ref;
    ref.line = 7;
    ref.kind = Kind::PUB_MODULE;
    ref.reason = Reason::UNREGISTERED_ISSUE;
    ref.issue = "002-00";
    ref.registered = {"001-00"};
    struct Case {
        std::string file;
        std::string code;
        std::string line;
    } cases[] = {
        {"PMC-A.XML", "X",
         "::error file=PMC-A.XML,line=7,title=unregistered-issue::invalid reference to pub module "
         "X "
         "(issue 002-00 is not registered, only 001-00)\n"},
        {"sub/a,b:c%d\ne\r.XML", "X%0A:,\n\x1b",
         "::error file=sub/a%2Cb%3Ac%25d%0Ae%0D.XML,line=7,title=unregistered-issue::invalid "
         "reference to pub module X%250A:,%0A\\x1b (issue 002-00 is not registered, only "
         "001-00)\n"},
    };
    for (const Case& c : cases) {
        ref.file = c.file;
        ref.code = c.code;
        EXPECT_EQ(github_line(ref), c.line);
    }
}

TEST(LinkauditFormats, FileUris) {
    EXPECT_EQ(file_uri("DMC-A_001-00.XML"), "DMC-A_001-00.XML");
    EXPECT_EQ(file_uri("/csdb/a b#%.XML"), "file:///csdb/a%20b%23%25.XML");
    EXPECT_EQ(file_uri("\xc3\xa9.XML"), "%C3%A9.XML");
}

// A reference recorded while its object is registered, resolved later, still names its issue
// and language, whether the record keeps its codes itself or in the run's pool, where records
// share them.
TEST(LinkauditReasons, RecordedReferencesKeepIssueAndLanguage) {
    XmlDoc doc = parse_text(data_module(
        Module().content(dm_ref("040", issue("002") + language("de", "DE")) +
                         dm_ref("041", language()) + dm_ref("042", issue("003")) + dm_ref("043") +
                         dm_ref("040", issue("002") + language("de", "DE")))));
    std::vector<ReferenceIdentity> direct;
    for (xmlNode* ref : select_references(doc.get(), false, false))
        direct.push_back(identify_reference(ref));
    CodePool pool;
    pool.intern("a code of another record");
    // The forms of the slots of a mask: one text a slot, which references share.
    auto forms_of = [](uint8_t mask) {
        std::array<std::optional<std::string>, 5> forms;
        for (size_t slot = 0; slot < forms.size(); ++slot) {
            if ((mask & (1u << slot)) != 0)
                forms[slot] = "form of slot " + std::to_string(slot);
        }
        return forms;
    };
    for (int interned = 0; interned < 2; ++interned) {
        // Two records of the same references: the second shares the first one's codes.
        RecordedReferences recorded;
        RecordedReferences again;
        for (RecordedReferences* record : {&recorded, &again}) {
            for (size_t i = 0; i < direct.size(); ++i)
                record->add(direct[i], static_cast<long>(100 + i), static_cast<uint8_t>(i),
                            forms_of(static_cast<uint8_t>(i)));
            record->set_citing("BNCH-A_en-US");
            record->shrink();
            if (interned == 1)
                record->intern(pool);
        }
        RecordedReferences moved = std::move(recorded);
        ASSERT_EQ(moved.size(), 5u);
        for (size_t i = 0; i < moved.size(); ++i) {
            ReferenceIdentity id = moved.identity(i);
            EXPECT_EQ(id.code, direct[i].code);
            EXPECT_EQ(id.bare, direct[i].bare);
            EXPECT_EQ(id.issue, direct[i].issue) << id.code;
            EXPECT_EQ(id.language, direct[i].language) << id.code;
            EXPECT_EQ(id.kind, direct[i].kind);
            EXPECT_EQ(id.switches.index(), direct[i].switches.index());
            EXPECT_EQ(moved.line(i), static_cast<long>(100 + i));
            EXPECT_EQ(moved.item_mask(i), i);
            for (size_t slot = 0; slot < 5; ++slot) {
                if ((i & (1u << slot)) != 0) {
                    EXPECT_EQ(moved.item_form(i, slot), *forms_of(static_cast<uint8_t>(i))[slot]);
                }
            }
            EXPECT_EQ(again.identity(i).code, id.code);
        }
        EXPECT_EQ(moved.citing(), "BNCH-A_en-US");
        EXPECT_EQ(moved.identity(0).issue, "002-00");
        EXPECT_EQ(moved.identity(0).language, "de-DE");
        EXPECT_EQ(moved.identity(1).language, "en-US");
        EXPECT_FALSE(moved.identity(3).issue || moved.identity(3).language);
    }
    // The four codes, the three forms (of slots 0, 1 and 2) and the citing code once, beside
    // the other record's.
    EXPECT_EQ(pool.size(), 9u);
}

// Lines and issue parts of any size: those too large for an entry's own fields are kept
// beside the entries, in their place among the others.
TEST(LinkauditReasons, RecordedReferencesKeepLinesAndIssuesOfAnySize) {
    const std::string long_issue(70000, '7');
    XmlDoc doc = parse_text(data_module(Module().content(
        dm_ref("040", issue("002") + language()) + dm_ref("041", issue(long_issue) + language()))));
    std::vector<ReferenceIdentity> direct;
    for (xmlNode* ref : select_references(doc.get(), false, false))
        direct.push_back(identify_reference(ref));
    ASSERT_EQ(direct.size(), 2u);
    const long lines[] = {0, 4294967295L, 4294967296L, 5000000000L, 7};
    CodePool pool;
    RecordedReferences record;
    for (size_t i = 0; i < std::size(lines); ++i)
        record.add(direct[i % 2], lines[i]);
    record.shrink();
    record.intern(pool);
    for (size_t i = 0; i < std::size(lines); ++i) {
        EXPECT_EQ(record.line(i), lines[i]);
        ReferenceIdentity id = record.identity(i);
        EXPECT_EQ(id.code, direct[i % 2].code);
        EXPECT_EQ(id.issue, direct[i % 2].issue);
        EXPECT_EQ(id.language, "en-US");
    }
    EXPECT_EQ(record.identity(1).issue, long_issue + "-00");
}

// The pool gives each text one number and keeps it in place while it grows: texts of every
// length (none, more than a block), asked again after thousands of others.
TEST(LinkauditReasons, CodePoolKeepsEachTextOnceAndInPlace) {
    CodePool pool;
    std::vector<std::string> texts = {"", std::string(70000, 'x'), std::string(255, 'y')};
    for (int i = 0; i < 5000; ++i)
        texts.push_back("DMC-" + std::to_string(i) + std::string(static_cast<size_t>(i % 90), 'z'));
    std::vector<std::string_view> views;
    for (size_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(pool.intern(texts[i]), i);
        views.push_back(pool.text(static_cast<uint32_t>(i)));
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(pool.intern(std::string(texts[i])), i);
        EXPECT_EQ(views[i], texts[i]);
        EXPECT_EQ(views[i].data(), pool.text(static_cast<uint32_t>(i)).data());
    }
    EXPECT_EQ(pool.size(), texts.size());
}
