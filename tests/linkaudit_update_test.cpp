// What -u and -m leave in the references of the targets they write back.
#include "tests/linkaudit_fixtures.hpp"

using namespace pellux::test;
using namespace pellux::test::la;

namespace {

// A target (info code 050) holding `content`, checked against the sources, written back,
// compared with the same target holding `expected`.
void expect_update(const std::vector<std::string>& args, const std::string& content,
                   const std::string& expected, const TempDir& dir) {
    // The target is written afresh on every call, so cases sharing one directory never see the
    // result of an earlier run. The file name is fixed here: the arguments must name DMC-T.XML as
    // the target, and the sources they name must already be in the directory.
    dir.write("DMC-T.XML", data_module(Module().info("050").content(content)));
    pellux::test::Run r = linkaudit(dir, args);
    // Status 0 is required in every case, also where the reference matches no source, such as code
    // 049 below. The check is not fatal, so the written file is still compared after a bad status.
    EXPECT_EQ(r.status, 0) << r.err;
    // Both versions come from the same builder and differ only in the content, so a change made
    // elsewhere in the target fails the comparison too.
    expect_written(dir, "DMC-T.XML", data_module(Module().info("050").content(expected)));
}

} // namespace

// The cases vary which address items the reference holds before the run: none, a title, a date, or
// both. An item that was absent must stay absent, so the update may not simply copy the whole set
// of items from the source.
TEST(LinkauditUpdate, OnlyItemsTheReferenceHasAreReplaced) {
    TempDir dir;
    dir.write("DMC-S.XML", data_module(Module().info("040").title("New").year("2024")));
    // Written out as text so that the address items hold a title and no issue date. Its identity
    // is a code alone, without issue or language, and the reference to 041 below gives just the
    // code as well.
    dir.write("DMC-NODATE.XML", "<dmodule><dmAddress><dmIdent>" + dm_code("041") +
                                    "</dmIdent><dmAddressItems>" + dm_title("Dateless") +
                                    "</dmAddressItems></dmAddress></dmodule>");
    // The names before -t are the sources and the one after it is the target. Tests that name the
    // source with -s give the target as a bare argument instead.
    std::vector<std::string> args = {"-u", "DMC-S.XML", "DMC-NODATE.XML", "-t", "DMC-T.XML"};
    // The source for 040 sets no issue number, yet the fourth case refers to it as issue 001 and
    // must be updated, so these cases rely on 001 being the issue the fixture gives by default.
    struct Case {
        std::string ref, expected;
    } cases[] = {
        {dm_ref("040"), dm_ref("040")},
        {dm_ref("040", "", "<dmRefAddressItems>" + dm_title("Old") + "</dmRefAddressItems>"),
         dm_ref("040", "", "<dmRefAddressItems>" + dm_title("New") + "</dmRefAddressItems>")},
        {dm_ref("040", "", "<dmRefAddressItems>" + date("1990") + "</dmRefAddressItems>"),
         dm_ref("040", "", "<dmRefAddressItems>" + date("2024") + "</dmRefAddressItems>")},
        {dm_ref("040", issue("001"), dm_items("Old", "1990")),
         dm_ref("040", issue("001"), dm_items("New", "2024"))},
        // The source has no issue date: the reference's is removed.
        {dm_ref("041", "", dm_items("Old", "1990")),
         dm_ref("041", "", "<dmRefAddressItems>" + dm_title("Dateless") + "</dmRefAddressItems>")},
        // No match: reported, left as it was.
        {dm_ref("049", "", dm_items("Old", "1990")), dm_ref("049", "", dm_items("Old", "1990"))},
        // An older refdm takes the current content in its own vocabulary.
        {"<refdm>" + avee("040") +
             "<dmtitle><techname>Old</techname></dmtitle>"
             "<issdate year=\"1990\" month=\"01\" day=\"01\"/></refdm>",
         "<refdm>" + avee("040") + "<dmtitle><techname>New</techname></dmtitle>" +
             "<issdate year=\"2024\" month=\"01\" day=\"01\"/></refdm>"},
    };
    for (const Case& c : cases)
        expect_update(args, c.ref, c.expected, dir);
}

// Four pairings of source and reference are covered: current with current, older with older for
// both kinds of module, and an older source with a current reference. In the last one the copy has
// to change element names, from dmtitle, techname and issdate to dmTitle, techName and issueDate.
TEST(LinkauditUpdate, PublicationModulesAndTheOlderVocabulary) {
    TempDir dir;
    dir.write("PMC-P.XML", pub_module("00001", "Pub title", "2023"));
    // The date here has a year and no month or day. The expected reference has just the year 2011
    // too, so the copy may not fill in the missing attributes.
    dir.write("PMC-OLD.XML", "<pm><pmaddres><pmc><modelic>EX</modelic><pmissuer>K0378</pmissuer>"
                             "<pmnumber>00002</pmnumber><pmvolume>00</pmvolume></pmc>"
                             "<pmtitle>Old pub</pmtitle><issdate year=\"2011\"/></pmaddres></pm>");
    // In the source the code sits inside a dmc element, while the refdm below holds it directly.
    // The two must still be matched, and so must the current dmRef with code 043.
    dir.write("DMC-DMA.XML", "<dmodule><dmaddres><dmc>" + avee("043") +
                                 "</dmc><dmtitle><techname>Addres</techname></dmtitle>"
                                 "<issdate year=\"2012\"/></dmaddres></dmodule>");
    std::vector<std::string> args = {"-u",          "PMC-P.XML", "PMC-OLD.XML",
                                     "DMC-DMA.XML", "-t",        "DMC-T.XML"};
    // This has to stay the same code as in PMC-OLD.XML above, or the refpm would match nothing and
    // keep its old items.
    std::string refpm_code = "<pmc><modelic>EX</modelic><pmissuer>K0378</pmissuer>"
                             "<pmnumber>00002</pmnumber><pmvolume>00</pmvolume></pmc>";
    // Old titles such as a bare x in dmtitle have no techname child. The expected result does,
    // which shows that the whole element is replaced and not only its text.
    struct Case {
        std::string ref, expected;
    } cases[] = {
        {pm_ref("00001", "",
                "<pmRefAddressItems><pmTitle>x</pmTitle>" + date("1990") + "</pmRefAddressItems>"),
         pm_ref("00001", "",
                "<pmRefAddressItems><pmTitle>Pub title</pmTitle>" + date("2023") +
                    "</pmRefAddressItems>")},
        {"<refpm>" + refpm_code + "<pmtitle>x</pmtitle><issdate year=\"1\"/></refpm>",
         "<refpm>" + refpm_code + "<pmtitle>Old pub</pmtitle><issdate year=\"2011\"/></refpm>"},
        {"<refdm>" + avee("043") + "<dmtitle>x</dmtitle><issdate year=\"1\"/></refdm>",
         "<refdm>" + avee("043") +
             "<dmtitle><techname>Addres</techname></dmtitle><issdate year=\"2012\"/></refdm>"},
        // A current dmRef updated from an older dmaddres takes it in its own vocabulary.
        {dm_ref("043", "", dm_items("x", "1")),
         dm_ref("043", "",
                "<dmRefAddressItems><dmTitle><techName>Addres</techName></dmTitle>"
                "<issueDate year=\"2012\"/></dmRefAddressItems>")},
    };
    for (const Case& c : cases)
        expect_update(args, c.ref, c.expected, dir);
}

// Here -s names the object whose references are to change and -m the object they are to name from
// then on. A reference that gives an issue must give the source's issue to count: 002 is recoded,
// while 001 of the same code is left alone.
TEST(LinkauditRecode, ReferencesToTheSourceBecomeReferencesToTheObject) {
    TempDir dir;
    // The title Src and the year 2002 appear in no expected reference below. If the items were
    // taken from the source and not from the -m object, the cases would fail.
    dir.write("DMC-S.XML",
              data_module(Module().info("040").issue_number("002").title("Src").year("2002")));
    dir.write("DMC-M.XML",
              data_module(Module().info("070").issue_number("005").title("Moved").year("2025")));
    // There is no -u: -m by itself is enough to have the target written back.
    std::vector<std::string> args = {"-s", "DMC-S.XML", "-m", "DMC-M.XML", "DMC-T.XML"};
    // In the first case code 040, issue 002, titled Old and dated 1990 becomes code 070, issue
    // 005, titled Moved and dated 2025. Code, issue and items all have to move together, or the
    // reference would describe two objects at once.
    struct Case {
        std::string ref, expected;
    } cases[] = {
        {dm_ref("040", language("en", "US") + issue("002"), dm_items("Old", "1990")),
         dm_ref("070", language("en", "US") + issue("005"), dm_items("Moved", "2025"))},
        // A reference that names no issue still names none.
        {dm_ref("040", "", dm_items("Old", "1990")), dm_ref("070", "", dm_items("Moved", "2025"))},
        // Not a reference to the source: neither recoded nor updated.
        {dm_ref("041", "", dm_items("Old", "1990")), dm_ref("041", "", dm_items("Old", "1990"))},
        {dm_ref("040", issue("001"), dm_items("Old", "1990")),
         dm_ref("040", issue("001"), dm_items("Old", "1990"))},
        // An older refdm gets the code in its own vocabulary.
        {"<refdm>" + avee("040") + "</refdm>", "<refdm>" + avee("070") + "</refdm>"},
    };
    for (const Case& c : cases)
        expect_update(args, c.ref, c.expected, dir);

    dir.write("DMC-T.XML", data_module(Module().info("050").content(dm_ref("040"))));
    // The strings after the arguments are the exact standard output and standard error, followed
    // by the exit status. The update line names the reference as it was before the change, and the
    // recoding line names what it becomes; with neither issue nor language in the reference, both
    // show the code alone.
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"-v", "-s", "DMC-S.XML", "-m", "DMC-M.XML", "DMC-T.XML"},
               "Registering DMC-S.XML...\nChecking refs in DMC-T.XML...\n"
               "    Updating reference to data module " +
                   code("040") +
                   "...\n"
                   "      Recoding to " +
                   code("070") + "...\n",
               "", 0);
    // The issue comes before the language here, the reverse of the first case in the table, and
    // the reference must match either way. The report prints the issue first, with its in-work
    // number, then the language.
    dir.write("DMC-T.XML",
              data_module(Module().info("050").content(dm_ref("040", issue("002") + language()))));
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"-v", "-s", "DMC-S.XML", "-m", "DMC-M.XML", "DMC-T.XML"},
               "Registering DMC-S.XML...\nChecking refs in DMC-T.XML...\n"
               "    Updating reference to data module " +
                   code("040") +
                   "_002-00_en-US...\n"
                   "      Recoding to " +
                   code("070") + "_005-00_en-US...\n",
               "", 0);
}

// With -d, every object of the directory is registered beside the -s object. Only the
// references to the -s object move; those to the directory's other objects are updated.
TEST(LinkauditRecode, DirectoryObjectsBesideTheSourceAreUpdatedNotRecoded) {
    TempDir dir;
    // The source, the other object and the target share the directory given to -d. The -m object
    // is written outside it, so it is not among the objects registered from there.
    dir.write("csdb/DMC-S.XML",
              data_module(Module().info("040").issue_number("002").title("Src").year("2002")));
    dir.write("csdb/DMC-O.XML", data_module(Module().info("041").title("Other").year("2011")));
    // Code 041 is referred to twice, so that a second reference to the same object is shown to be
    // treated like the first.
    std::string refs = dm_ref("040", "", dm_items("Old", "1990")) +
                       dm_ref("041", "", dm_items("Old", "1990")) +
                       dm_ref("041", "", dm_items("Old", "1990"));
    dir.write("csdb/DMC-T.XML", data_module(Module().info("050").content(refs)));
    dir.write("DMC-M.XML",
              data_module(Module().info("070").issue_number("005").title("Moved").year("2025")));
    // The same directory is run twice with the roles swapped: first 040 moves and 041 is updated,
    // then 041 moves and 040 is updated. The outcome must follow from what -s names, not from the
    // order of the files or references.
    for (const char* source : {"csdb/DMC-S.XML", "csdb/DMC-O.XML"}) {
        // The run before has rewritten the target. Without this reset the second pass would find
        // 070 where it expects a reference to 040, and the titles would already be updated.
        dir.write("csdb/DMC-T.XML", data_module(Module().info("050").content(refs)));
        // The type is spelled with its namespace because inside a TEST body the plain name Run
        // finds the member function of testing::Test first.
        pellux::test::Run r = linkaudit(dir, {"-s", source, "-m", "DMC-M.XML", "-d", "csdb"});
        EXPECT_EQ(r.status, 0) << r.err;
        std::string moved = dm_ref("070", "", dm_items("Moved", "2025"));
        std::string updated_s = dm_ref("040", "", dm_items("Src", "2002"));
        std::string updated_o = dm_ref("041", "", dm_items("Other", "2011"));
        // The conversion to std::string makes this a comparison of text; two char pointers would
        // be compared by address. In the second pass the expected content is the updated 040
        // followed by two moved references.
        std::string expected = std::string(source) == "csdb/DMC-S.XML"
                                   ? moved + updated_o + updated_o
                                   : updated_s + moved + moved;
        expect_written(dir, "csdb/DMC-T.XML", data_module(Module().info("050").content(expected)));
    }
}

// One source is run against three -m objects: a publication module, a file that does not exist,
// and a data module. The last two differ in effect: with the missing file the items are refreshed
// from the source to Src and 2001, while with the data module even the items stay old. Each run
// must still end with status 0.
TEST(LinkauditRecode, PublicationModulesUnreadableObjectAndOtherKinds) {
    TempDir dir;
    dir.write("PMC-S.XML", pub_module("00001", "Src", "2001"));
    dir.write("PMC-M.XML", pub_module("00007", "Moved", "2007"));
    dir.write("DMC-D.XML", data_module(Module().info("040").title("Dm").year("2004")));
    std::string items_old =
        "<pmRefAddressItems><pmTitle>x</pmTitle>" + date("1") + "</pmRefAddressItems>";
    expect_update({"-s", "PMC-S.XML", "-m", "PMC-M.XML", "DMC-T.XML"},
                  pm_ref("00001", "", items_old),
                  pm_ref("00007", "",
                         "<pmRefAddressItems><pmTitle>Moved</pmTitle>" + date("2007") +
                             "</pmRefAddressItems>"),
                  dir);
    // The -m object cannot be read: matches are updated as with -u and keep their codes.
    expect_update(
        {"-s", "PMC-S.XML", "-m", "missing.XML", "DMC-T.XML"}, pm_ref("00001", "", items_old),
        pm_ref("00001", "",
               "<pmRefAddressItems><pmTitle>Src</pmTitle>" + date("2001") + "</pmRefAddressItems>"),
        dir);
    // A publication module reference cannot take a data module's identity: left unchanged.
    expect_update({"-s", "PMC-S.XML", "-m", "DMC-D.XML", "DMC-T.XML"},
                  pm_ref("00001", "", items_old), pm_ref("00001", "", items_old), dir);
}

// A copy means what its source meant: an entity reference in it is written as the text it
// stands for in the source, whatever the target declares (nothing, which would make it
// ill-formed, or an entity of that name, whose meaning the copy would take).
TEST(LinkauditUpdate, EntityReferencesInACopyAreWrittenAsTheirText) {
    TempDir dir;
    auto with_subset = [&](std::string text, const std::string& meaning) {
        // The text is taken by value because insert changes it, and the lambda returns a copy. The
        // DOCTYPE has to stand directly before the root element. The builder's output must contain
        // the literal tag <dmodule>: if find did not locate it, insert would throw
        // std::out_of_range.
        return text.insert(text.find("<dmodule>"),
                           "<!DOCTYPE dmodule [<!ENTITY prod \"" + meaning + "\">]>\n");
    };
    dir.write("DMC-S.XML",
              with_subset(data_module(Module().info("040").title("&prod; drone")), "Wren"));
    std::vector<std::string> args = {"-u", "-s", "DMC-S.XML", "DMC-T.XML"};
    // The source sets no year and the expected date equals the old one, 2020, so the title is the
    // only difference these runs should show.
    std::string old_ref = dm_ref("040", "", dm_items("Old", "2020"));
    std::string new_ref = dm_ref("040", "", dm_items("Wren drone", "2020"));
    // First a target without a DOCTYPE, where a copied entity reference would have no declaration.
    expect_update(args, old_ref, new_ref, dir);
    // With Wren the target's entity agrees with the source's; with Kestrel it does not, and a
    // copied reference would read Kestrel drone. The expected text is Wren drone both times.
    for (const char* meaning : {"Wren", "Kestrel"}) {
        SCOPED_TRACE(meaning);
        // The target needs a DOCTYPE of its own, which expect_update does not write, so the steps
        // are spelled out here. The expected file carries the same declaration, so the run must
        // also leave the target's subset as it was.
        dir.write("DMC-T.XML",
                  with_subset(data_module(Module().info("050").content(old_ref)), meaning));
        // A failure here ends the whole test, including the translated copies below, since the
        // written file would tell nothing after a failed run.
        ASSERT_EQ(linkaudit(dir, args).status, 0);
        expect_written(dir, "DMC-T.XML",
                       with_subset(data_module(Module().info("050").content(new_ref)), meaning));
    }
    // A copy translated from the other vocabulary, by -u and by -m, means the same.
    dir.write("DMC-OLD.XML",
              "<!DOCTYPE dmodule [<!ENTITY prod \"Wren\">]>\n<dmodule><dmaddres><dmc>" +
                  avee("043") +
                  "</dmc><dmtitle><techname>&prod; addres</techname></dmtitle>"
                  "<issdate year=\"2012\"/></dmaddres></dmodule>");
    const std::string translated = "<dmRefAddressItems><dmTitle><techName>Wren addres</techName>"
                                   "</dmTitle><issueDate year=\"2012\"/></dmRefAddressItems>";
    // The older module is the source of the update here, and in the next call it is the object
    // that references to 040 are moved to. Both must yield the same translated items.
    expect_update({"-u", "-s", "DMC-OLD.XML", "DMC-T.XML"}, dm_ref("043", "", dm_items("x", "1")),
                  dm_ref("043", "", translated), dir);
    expect_update({"-s", "DMC-S.XML", "-m", "DMC-OLD.XML", "DMC-T.XML"}, old_ref,
                  dm_ref("043", "", translated), dir);
}

// --repin points a reference at the latest registered issue of its code in its language
// (missing: only where its own issue is not registered; stale: also where a later one is;
// official: the latest of in-work 00), then refreshes it as -u refreshes every reference.
TEST(LinkauditRepin, ReferencesArePointedAtTheLatestIssue) {
    TempDir dir;
    // 040: issues 001-00 and 002-00 official, 003-01 in work, in en-US; 001-00 alone in de-DE.
    for (const char* number : {"001", "002"})
        dir.write(std::string("DMC-A_") + number + ".XML",
                  data_module(Module().info("040").issue_number(number).title(
                      std::string("Title ") + number)));
    // The in-work number 01 is what the official cases turn on: this is the latest issue of the
    // code, but it does not count as official.
    dir.write("DMC-A_003.XML", "<dmodule><dmAddress><dmIdent>" + dm_code("040") + language() +
                                   issue("003", "01") + "</dmIdent><dmAddressItems>" +
                                   date("2030") + dm_title("Title 003") +
                                   "</dmAddressItems></dmAddress></dmodule>");
    dir.write("DMC-A_DE.XML", "<dmodule><dmAddress><dmIdent>" + dm_code("040") +
                                  language("de", "DE") + issue("001") + "</dmIdent>" +
                                  "<dmAddressItems>" + date("2019") + dm_title("Titel") +
                                  "</dmAddressItems></dmAddress></dmodule>");
    // The old title x and year 1 used in the cases occur in no source, so an item that was not
    // refreshed stands out in the result.
    auto ref = [](const std::string& ident, const std::string& title, const std::string& year) {
        return dm_ref("040", ident, dm_items(title, year));
    };
    // Take stale,official with a reference to 001-00 in en-US. Issue 003-01 is passed over because
    // it is in work, which leaves 002-00 as the later one to point at. From 003-01 the same option
    // finds only 002-00, which is earlier, so the reference is not moved back. In the refdm case
    // the reference has no language and no items: it goes to 003-01, gains the inwork attribute,
    // and no items are added.
    struct Case {
        const char* what;
        std::string repin, ref, expected;
    } cases[] = {
        {"missing: an unregistered issue goes to the latest", "missing",
         ref(issue("009") + language(), "x", "1"),
         ref(issue("003", "01") + language(), "Title 003", "2030")},
        {"missing: a registered one stays", "missing", ref(issue("001") + language(), "x", "1"),
         ref(issue("001") + language(), "Title 001", "2020")},
        {"stale: a registered older one goes to the latest", "stale",
         ref(issue("001") + language(), "x", "1"),
         ref(issue("003", "01") + language(), "Title 003", "2030")},
        {"stale,official: to the latest official issue, not the one in work", "stale,official",
         ref(issue("001") + language(), "x", "1"),
         ref(issue("002") + language(), "Title 002", "2020")},
        {"missing,official: an unregistered in-work issue goes to the latest official",
         "missing,official", ref(issue("002", "02") + language(), "x", "1"),
         ref(issue("002") + language(), "Title 002", "2020")},
        {"stale,official: an in-work issue later than every official one stays", "stale,official",
         ref(issue("003", "01") + language(), "x", "1"),
         ref(issue("003", "01") + language(), "Title 003", "2030")},
        // Refreshed by every match, as -u does: the last registered is the German one.
        {"a reference without issue stays as it is", "stale", dm_ref("040", "", dm_items("x", "1")),
         dm_ref("040", "", dm_items("Titel", "2019"))},
        {"the language is kept: de-DE has no later issue", "stale",
         ref(issue("001") + language("de", "DE"), "x", "1"),
         ref(issue("001") + language("de", "DE"), "Titel", "2019")},
        {"no issue of the code is registered: left invalid", "stale",
         dm_ref("049", issue("001"), dm_items("x", "1")),
         dm_ref("049", issue("001"), dm_items("x", "1"))},
        {"an older refdm is re-pinned in its own vocabulary", "missing",
         "<refdm>" + avee("040") + "<issno issno=\"007\"/></refdm>",
         "<refdm>" + avee("040") + "<issno issno=\"003\" inwork=\"01\"/></refdm>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The order of the sources matters: DMC-A_DE.XML has to come last, because the reference
        // without an issue ends up with the items of the last match, Titel and 2019.
        expect_update({"-u", "--repin=" + c.repin, "DMC-A_001.XML", "DMC-A_002.XML",
                       "DMC-A_003.XML", "DMC-A_DE.XML", "-t", "DMC-T.XML"},
                      c.ref, c.expected, dir);
    }

    // -v says from which issue to which, before the update of the reference it names now.
    dir.write("DMC-T.XML",
              data_module(Module().info("050").content(ref(issue("009") + language(), "x", "1"))));
    // Only issue 002 is registered in this run, so the unregistered 009 goes to a lower number:
    // the latest issue means the latest registered one. The update line already prints 002-00,
    // which shows that re-pinning comes before the refresh.
    expect_run(dir, PELLUX_LINKAUDIT_BIN,
               {"-u", "-v", "--repin=missing,official", "-s", "DMC-A_002.XML", "DMC-T.XML"},
               "Registering DMC-A_002.XML...\nChecking refs in DMC-T.XML...\n"
               "    Re-pinning reference to data module " +
                   code("040") +
                   " from issue 009-00 to 002-00...\n"
                   "    Updating reference to data module " +
                   code("040") + "_002-00_en-US...\n",
               "", 0);
}

// --repin and --dry-run need -u (or -m); --repin a known value; --dry-run the text report.
TEST(LinkauditRepin, OptionsThatCannotRun) {
    TempDir dir;
    // The target exists and can be read, so the errors below come from the options and not from a
    // missing file.
    dir.write("DMC-T.XML", data_module(Module().info("050")));
    // The value official is refused by itself because it only narrows missing or stale. The two
    // --format cases differ in the name repeated in the message, so the text must follow the
    // format that was given.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--repin=stale", "DMC-T.XML"}, "--repin must be given with -u."},
        {{"-u", "--repin=latest", "DMC-T.XML"},
         "--repin takes missing or stale, optionally followed by ,official."},
        {{"-u", "--repin=official", "DMC-T.XML"},
         "--repin takes missing or stale, optionally followed by ,official."},
        {{"--dry-run", "DMC-T.XML"}, "--dry-run must be given with -u or -m."},
        {{"-u", "--dry-run", "--format=json", "DMC-T.XML"},
         "--dry-run writes its diff to standard output, which --format json takes."},
        {{"-u", "--dry-run", "--format=sarif", "DMC-T.XML"},
         "--dry-run writes its diff to standard output, which --format sarif takes."},
    };
    // Standard output must stay empty, so nothing may be reported before the options are checked.
    // The status is 2 in each case, unlike the 0 of the runs above.
    for (const Case& c : cases)
        expect_run(dir, PELLUX_LINKAUDIT_BIN, c.args, "",
                   "pellux-linkaudit: ERROR: " + c.err + "\n", 2);
}
