// In update mode a target that is also a source is judged while it is registered: when no
// update would change it, it is not read again. Whatever that read recorded, each target must
// come out exactly as a target that is read again (named with -t, which nothing records):
// the same messages, the same bytes, and written or left alone alike.
#include "tests/linkaudit_fixtures.hpp"

#include <sys/stat.h>

#include <regex>

using namespace pellux::test;
using namespace pellux::test::la;

namespace {

// The source every target refers to: title "New", issued 2024.
std::string source() {
    // Targets refer to it by info code 040, so a reference is up to date when it carries the title
    // "New" and the 2024 date. Changing either value here turns the up-to-date cases below into
    // cases of change.
    return data_module(Module().info("040").title("New").year("2024"));
}

// A target with `content`, written as the checker writes it back (so that its bytes are
// the whole write's) unless `as_is`.
struct Case {
    // Only a label for the failure trace. A case states no expected result, because the two runs
    // are compared with each other.
    const char* what;
    std::string content;
    // Set where the exact bytes matter, since saving the text first would replace them with the
    // serializer's own form.
    bool as_is = false;
    // Stands in for the whole declaration and may add a DOCTYPE after it. Members are filled by
    // position, so a case that gives a prefix must spell out as_is too.
    std::string prefix = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
};

// Builds a module with info code 050, which differs from the codes of the sources, then swaps its
// opening for the case's prefix.
std::string target_text(const Case& c) {
    std::string module = data_module(Module().info("050").content(c.content));
    // data_module begins with the UTF-8 declaration; some cases declare otherwise.
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // Cuts by length without looking at the text: the declaration is 39 bytes, so data_module must
    // begin with exactly those bytes or the cut would land inside the module.
    return c.prefix + module.substr(declaration.size());
}

// Lets a caller see whether a file was replaced by a new one, which equal bytes would hide. A
// failed stat is reported without stopping the test, and the zeroed struct then gives 0.
ino_t inode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

// `options` as they are and with --keep-format: a target settles alike however it would be
// written.
std::vector<std::vector<std::string>>
with_and_without_keep_format(std::vector<std::string> options) {
    // The copy has to be taken before options is moved from below. For {"-u", "-v"} the result is
    // that list and {"-u", "-v", "--keep-format"}.
    std::vector<std::string> keeping = options;
    keeping.push_back("--keep-format");
    return {std::move(options), std::move(keeping)};
}

// Runs `options` over the sources and the target in a fresh folder, once with the target
// among the operands and once named with -t, and compares the two.
void expect_same_as_read_again(const Case& c, const std::vector<std::string>& options,
                               const std::vector<std::pair<std::string, std::string>>& sources) {
    // Names the case in each failure below, as many cases pass through the same checks.
    SCOPED_TRACE(c.what);
    std::string text = target_text(c);
    // Each run gets its own folder with the same files, because an update may rewrite the target
    // and the second run must not start from what the first one left.
    TempDir settled, read_again;
    for (const TempDir* dir : {&settled, &read_again}) {
        for (const auto& [name, content] : sources)
            dir->write(name, content);
        // Saving first gives the target the bytes that a write would produce, so the case differs
        // from its source only in what its content says, not in quoting or layout.
        dir->write("DMC-T.XML", c.as_is ? text : save_file_bytes(*dir, text));
    }
    std::vector<std::string> names;
    for (const auto& source : sources)
        names.push_back(source.first);
    // The target comes after the sources and is an operand in both runs, so that it is registered
    // as a source as well.
    names.push_back("DMC-T.XML");

    std::vector<std::string> args = options;
    args.insert(args.end(), names.begin(), names.end());
    // Must be read before the run, as a replaced file would otherwise be compared with itself.
    ino_t settled_before = inode_of(settled / "DMC-T.XML");
    pellux::test::Run a = linkaudit(settled, args);
    // Extends the same list, so -t is the only difference between the runs. With "-u -v" and one
    // source, the first gets "-u -v DMC-S.XML DMC-T.XML" and the second the same followed by "-t
    // DMC-T.XML".
    args.insert(args.end(), {"-t", "DMC-T.XML"});
    ino_t again_before = inode_of(read_again / "DMC-T.XML");
    pellux::test::Run b = linkaudit(read_again, args);

    // The first run checks the sources too (with what it finds in them).
    static const std::regex source_check(
        "Checking refs in (DMC|EXTPUBS)-S[^ ]*\\.XML\\.\\.\\.\n(    [^\n]*\n)*");
    // Drops each source's heading with the lines under it that are indented by four spaces,
    // leaving the target's part to compare. It goes by file name, so a new source has to be called
    // DMC-S… or EXTPUBS-S… and end in .XML; a target must not match, or its messages would vanish
    // from one side only.
    EXPECT_EQ(std::regex_replace(a.out, source_check, ""), b.out);
    EXPECT_EQ(a.err, b.err);
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(settled.read("DMC-T.XML"), read_again.read("DMC-T.XML"));
    // Compares two yes-or-no answers, whether each target kept its inode, since the numbers
    // themselves belong to different files. It asks that both were replaced or both kept, not
    // which of the two happened.
    EXPECT_EQ(inode_of(settled / "DMC-T.XML") == settled_before,
              inode_of(read_again / "DMC-T.XML") == again_before);
}

} // namespace

// Holds one source fixed and varies the target: first in how its reference's items differ from the
// source's, then in how its bytes differ from a whole write. Each of the 13 cases runs under four
// option lists.
TEST(LinkauditUnchangedTargets, JudgedWhileRegisteringAsWhenReadAgain) {
    const std::string up_to_date = dm_ref("040", "", dm_items("New", "2024"));
    // The reference sits in an infoName that the source's title does not have, so the title
    // differs and the reference inside it is part of what an update would replace.
    const std::string nested_ref =
        dm_ref("040", "",
               "<dmRefAddressItems><dmTitle><techName>New</techName><infoName>" + dm_ref("040") +
                   "</infoName></dmTitle>" + date("2024") + "</dmRefAddressItems>");
    // The last four cases are as_is. Single quotes and a line break between attributes are lost
    // when libxml2 serializes, the entity case needs its own DOCTYPE, and the byte \xe9 is a
    // letter in ISO-8859-1 but not valid UTF-8 by itself. No source has the code 049, which makes
    // that reference invalid.
    Case cases[] = {
        {"every reference up to date", up_to_date + up_to_date},
        {"no address items", dm_ref("040")},
        {"a title that differs", dm_ref("040", "", dm_items("Old", "2024"))},
        {"white space between elements of the title",
         dm_ref("040", "",
                "<dmRefAddressItems><dmTitle>\n  <techName>New</techName>\n</dmTitle>" +
                    date("2024") + "</dmRefAddressItems>")},
        {"white space inside the text of the title", dm_ref("040", "", dm_items("New ", "2024"))},
        {"attributes of the date in another order",
         dm_ref("040", "",
                "<dmRefAddressItems>" + dm_title("New") +
                    "<issueDate month=\"01\" year=\"2024\" day=\"01\"/></dmRefAddressItems>")},
        {"a comment inside the title",
         dm_ref("040", "",
                "<dmRefAddressItems><dmTitle><!-- c --><techName>New</techName></dmTitle>" +
                    date("2024") + "</dmRefAddressItems>")},
        {"a reference inside a title", nested_ref},
        {"an invalid reference beside an up-to-date one", up_to_date + dm_ref("049")},
        {"bytes other than the whole write's", up_to_date + "\n  ", true},
        {"single quotes and a line break between attributes",
         up_to_date + "<para id='p1'\n      >x</para>", true},
        {"an entity reference inside the title",
         dm_ref("040", "",
                "<dmRefAddressItems><dmTitle><techName>&new;</techName></dmTitle>" + date("2024") +
                    "</dmRefAddressItems>"),
         true, "<?xml version=\"1.0\"?>\n<!DOCTYPE dmodule [<!ENTITY new \"New\">]>\n"},
        {"ISO-8859-1", dm_ref("040", "", dm_items("New", "2024")) + "<para>\xe9</para>", true,
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"},
    };
    const std::vector<std::pair<std::string, std::string>> one = {{"DMC-S.XML", source()}};
    for (const char* more : {"-v", "-F"}) {
        for (const std::vector<std::string>& options : with_and_without_keep_format({"-u", more})) {
            for (const Case& c : cases)
                expect_same_as_read_again(c, options, one);
        }
    }
}

TEST(LinkauditUnchangedTargets, EveryMatchingSourceCountsAndAMissingItemIsAChange) {
    // Two sources of the same code: the reference is up to date with the first, not the
    // second. A source without an issue date takes the reference's away.
    const std::vector<std::pair<std::string, std::string>> two = {
        {"DMC-S1.XML", source()},
        {"DMC-S2.XML", data_module(Module().info("040").title("Newer").year("2024"))}};
    // Written out by hand with a title but no issueDate, under code 041 so that it cannot match
    // references to 040.
    const std::string dateless_source = "<dmodule><dmAddress><dmIdent>" + dm_code("041") +
                                        "</dmIdent><dmAddressItems>" + dm_title("New") +
                                        "</dmAddressItems></dmAddress></dmodule>";
    // Holds "New", which DMC-S1.XML has and DMC-S2.XML does not ("Newer"). A judgement that
    // stopped at the first matching source would wrongly call the target unchanged.
    Case up_to_date_with_first = {"up to date with the first of two",
                                  dm_ref("040", "", dm_items("New", "2024"))};
    Case dated = {"a date the source lacks", dm_ref("041", "", dm_items("New", "2024"))};
    Case undated = {
        "no date, as the source",
        dm_ref("041", "", "<dmRefAddressItems>" + dm_title("New") + "</dmRefAddressItems>")};
    for (const std::vector<std::string>& options : with_and_without_keep_format({"-u", "-v"})) {
        expect_same_as_read_again(up_to_date_with_first, options, two);
        // The dateless source is the only one given, so nothing else can supply a date for the
        // reference.
        expect_same_as_read_again(dated, options, {{"DMC-S.XML", dateless_source}});
        expect_same_as_read_again(undated, options, {{"DMC-S.XML", dateless_source}});
    }
}

// Puts an external reference and an older refdm in one target, each with its own source. The refdm
// stays up to date in both cases, so only the short title, "UN" against "U.N.", decides whether
// the target changes.
TEST(LinkauditUnchangedTargets, ExternalPublicationsAndTheOlderVocabulary) {
    const std::string pubs =
        "<externalPubs><externalPubAddress><externalPubIdent><externalPubCode>UN 38.3"
        "</externalPubCode><externalPubTitle>Batteries</externalPubTitle></externalPubIdent>"
        "<externalPubAddressItems><shortExternalPubTitle>UN</shortExternalPubTitle>"
        "</externalPubAddressItems></externalPubAddress></externalPubs>";
    auto external_ref = [](const std::string& short_title) {
        return "<externalPubRef><externalPubRefIdent><externalPubCode>UN 38.3</externalPubCode>"
               "<externalPubTitle>Batteries</externalPubTitle></externalPubRefIdent>"
               "<externalPubRefAddressItems><shortExternalPubTitle>" +
               short_title +
               "</shortExternalPubTitle></externalPubRefAddressItems></externalPubRef>";
    };
    const std::string old_source = "<dmodule><dmaddres><dmc>" + avee("043") +
                                   "</dmc><dmtitle><techname>Addres</techname></dmtitle>"
                                   "<issdate year=\"2012\"/></dmaddres></dmodule>";
    // Repeats the title and date of old_source element for element, as both are in the older
    // vocabulary and need no translation.
    const std::string refdm = "<refdm>" + avee("043") +
                              "<dmtitle><techname>Addres</techname></dmtitle>"
                              "<issdate year=\"2012\"/></refdm>";
    const std::vector<std::pair<std::string, std::string>> sources = {{"EXTPUBS-S.XML", pubs},
                                                                      {"DMC-SOLD.XML", old_source}};
    Case cases[] = {
        {"an up-to-date external reference and refdm", external_ref("UN") + refdm},
        {"a short title that differs", external_ref("U.N.") + refdm},
    };
    for (const std::vector<std::string>& options :
         with_and_without_keep_format({"-u", "-v", "-e"})) {
        for (const Case& c : cases)
            expect_same_as_read_again(c, options, sources);
    }
}

TEST(LinkauditUnchangedTargets, TitlesThatHoldReferencesOrEntities) {
    // The same title in source and reference: a reference inside it leaves the target with
    // the replaced title (and is passed over then); an entity reference makes --keep-format
    // write the target whole.
    const std::string titled_ref =
        "<dmTitle><techName>New</techName><infoName>" + dm_ref("040") + "</infoName></dmTitle>";
    // Carries code 042, while the reference inside its title points to 040; source() is therefore
    // among the sources too, so that the inner reference has a match.
    const std::string ref_source = "<dmodule><dmAddress><dmIdent>" + dm_code("042") +
                                   "</dmIdent><dmAddressItems>" + date("2024") + titled_ref +
                                   "</dmAddressItems></dmAddress></dmodule>";
    const std::string entity_title = "<dmTitle><techName>&new;</techName></dmTitle>";
    // Source and target are separate documents, so each must declare the entity itself; the target
    // does so through its prefix.
    const std::string entity_source =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE dmodule [<!ENTITY new \"New\">]>\n"
        "<dmodule><dmAddress><dmIdent>" +
        dm_code("043") + "</dmIdent><dmAddressItems>" + date("2024") + entity_title +
        "</dmAddressItems></dmAddress></dmodule>";
    const std::vector<std::pair<std::string, std::string>> sources = {
        {"DMC-S.XML", source()}, {"DMC-S2.XML", ref_source}, {"DMC-S3.XML", entity_source}};
    Case cases[] = {
        {"a reference inside the same title",
         dm_ref("042", "",
                "<dmRefAddressItems>" + date("2024") + titled_ref + "</dmRefAddressItems>")},
        {"an entity reference inside the same title",
         dm_ref("043", "",
                "<dmRefAddressItems>" + date("2024") + entity_title + "</dmRefAddressItems>"),
         true, "<?xml version=\"1.0\"?>\n<!DOCTYPE dmodule [<!ENTITY new \"New\">]>\n"},
    };
    for (const std::vector<std::string>& options : with_and_without_keep_format({"-u", "-v"})) {
        for (const Case& c : cases)
            expect_same_as_read_again(c, options, sources);
    }
}

// Pairs references and sources across the vocabularies in both directions: refdm against the
// sources 040 and 041, and dmRef against the older source 043.
TEST(LinkauditUnchangedTargets, ReferencesOfTheOtherVocabularyThanTheirSource) {
    // A reference takes its source's items translated into its own vocabulary: it is up to
    // date when it holds the translation, whatever the source's items are in their own names.
    const std::string current_source =
        data_module(Module().info("040").title("New").year("2024").content(""));
    // The infoNameVariant is there to have no place in the refdm's form. The case for 041 holds
    // only techname "New" and infoname "Parts" and is still meant to count as up to date.
    const std::string variant_source =
        "<dmodule><dmAddress><dmIdent>" + dm_code("041") + "</dmIdent><dmAddressItems>" +
        date("2024") +
        "<dmTitle><techName>New</techName><infoName>Parts</infoName>"
        "<infoNameVariant>A</infoNameVariant></dmTitle></dmAddressItems></dmAddress></dmodule>";
    const std::string old_source = "<dmodule><dmaddres><dmc>" + avee("043") +
                                   "</dmc><dmtitle><techname>Addres</techname></dmtitle>"
                                   "<issdate year=\"2012\"/></dmaddres></dmodule>";
    const std::vector<std::pair<std::string, std::string>> sources = {
        {"DMC-S.XML", current_source}, {"DMC-S2.XML", variant_source}, {"DMC-S3.XML", old_source}};
    auto refdm = [](const std::string& info, const std::string& items) {
        return "<refdm>" + avee(info) + items + "</refdm>";
    };
    // Gives only the year 2012 because old_source has no month or day; adding them would make the
    // date differ and spoil the up-to-date cases.
    auto current_items = [](const std::string& title) {
        return "<dmRefAddressItems><dmTitle>" + title +
               "</dmTitle><issueDate year=\"2012\"/></dmRefAddressItems>";
    };
    const std::string old_040 =
        "<dmtitle><techname>New</techname></dmtitle><issdate year=\"2024\" month=\"01\" "
        "day=\"01\"/>";
    // The case with techname inside a dmTitle repeats the source's own element name, which is not
    // the translated techName. It guards against comparing with the untranslated items. The last
    // case mixes both vocabularies in one target, so each reference needs its own translation.
    Case cases[] = {
        {"a refdm up to date with a current source", refdm("040", old_040)},
        {"a refdm whose title differs",
         refdm("040", "<dmtitle><techname>Old</techname></dmtitle><issdate year=\"2024\" "
                      "month=\"01\" day=\"01\"/>")},
        {"a refdm up to date with the parts its vocabulary has",
         refdm("041", "<dmtitle><techname>New</techname><infoname>Parts</infoname></dmtitle>"
                      "<issdate year=\"2024\" month=\"01\" day=\"01\"/>")},
        {"a refdm with white space between the parts of its title",
         refdm("040", "<dmtitle>\n<techname>New</techname>\n</dmtitle><issdate year=\"2024\" "
                      "month=\"01\" day=\"01\"/>")},
        {"a dmRef up to date with an older source",
         dm_ref("043", "", current_items("<techName>Addres</techName>"))},
        {"a dmRef whose title is in its source's names",
         dm_ref("043", "", current_items("<techname>Addres</techname>"))},
        {"a dmRef and a refdm, both up to date",
         dm_ref("043", "", current_items("<techName>Addres</techName>")) + refdm("040", old_040)},
    };
    for (const std::vector<std::string>& options : with_and_without_keep_format({"-u", "-v"})) {
        for (const Case& c : cases)
            expect_same_as_read_again(c, options, sources);
    }
}
