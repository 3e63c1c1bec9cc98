// A copy into a reference (-u, -m) is written in the reference's own vocabulary, whichever
// vocabulary its source speaks; between references and sources of one vocabulary it is the
// copy it always was.
#include "tests/linkaudit_fixtures.hpp"

using namespace pellux::test;
using namespace pellux::test::la;

namespace {

// An older-vocabulary module EX-A-00-00-00-00A-<info>A-D, issue 003-01, de-DE.
std::string older_module(const std::string& info) {
    // The title, the date 2011-02-03, issue 003-01 and de-DE are spelled out again in older_items,
    // current_items and the expected references below, so a change here has to be made there too.
    return "<?xml version=\"1.0\"?>\n<dmodule><idstatus><dmaddres><dmc>" + avee(info) +
           "</dmc><dmtitle><techname>Older</techname><infoname>Info</infoname></dmtitle>"
           "<issno issno=\"003\" inwork=\"01\" type=\"new\"/>"
           "<issdate year=\"2011\" month=\"02\" day=\"03\"/>"
           "<language language=\"de\" country=\"DE\"/></dmaddres></idstatus></dmodule>\n";
}

// What a reference of the older vocabulary takes from older_module under -u: title first, then
// date. Issue and language are not part of it; the -m case adds them after it.
const std::string older_items = "<dmtitle><techname>Older</techname><infoname>Info</infoname>"
                                "</dmtitle><issdate year=\"2011\" month=\"02\" day=\"03\"/>";
// The same facts as older_items in the current vocabulary, where the order turns round: the date
// comes before the title, and both sit inside one dmRefAddressItems element.
const std::string current_items =
    "<dmRefAddressItems><issueDate year=\"2011\" month=\"02\" day=\"03\"/><dmTitle>"
    "<techName>Older</techName><infoName>Info</infoName></dmTitle></dmRefAddressItems>";
// Values that no source holds, so a case can pass only if the run really replaced them.
const std::string stale_current_items = "<dmRefAddressItems><issueDate year=\"1\" month=\"01\" "
                                        "day=\"01\"/><dmTitle><techName>x</techName><infoName>y"
                                        "</infoName></dmTitle></dmRefAddressItems>";
// There is no infoname here, so the cases with sources 041 and 042 also show that a missing one is
// added and not just overwritten.
const std::string stale_older_items = "<dmtitle><techname>x</techname></dmtitle>"
                                      "<issdate year=\"1\" month=\"01\" day=\"01\"/>";

struct Case {
    const char* what;
    std::vector<std::string> args;
    // Only the reference before and after the run; the test wraps both in the same module 050.
    std::string ref, expected;
};

} // namespace

TEST(LinkauditVocabulary, CopiesSpeakTheReferencesVocabulary) {
    TempDir dir;
    // Current sources: 040 (plain), 042 (a title with an information name variant, which the
    // older vocabulary has no place for); older: 041. The -s object of -m is 050's twin 060.
    dir.write("DMC-CUR.XML", data_module(Module().info("040").title("Current").year("2024")));
    // Its title has three parts, and the older reference to 042 must end up with two: techname Var
    // and infoname I, with V gone.
    dir.write("DMC-VAR.XML",
              "<dmodule><dmAddress><dmIdent>" + dm_code("042") + language() + issue("001") +
                  "</dmIdent><dmAddressItems>" + date("2022") +
                  "<dmTitle><techName>Var</techName><infoName>I</infoName>"
                  "<infoNameVariant>V</infoNameVariant></dmTitle></dmAddressItems></dmAddress>"
                  "</dmodule>");
    dir.write("DMC-OLD.XML", older_module("041"));
    // References in the -m cases start out pointing at this object, with its issue 001-00 and
    // language en-US.
    dir.write("DMC-S.XML", data_module(Module().info("060")));
    // All three sources are given to every -u case, so each reference has to find its own by code:
    // 040, 041 or 042.
    const std::vector<std::string> update = {"-u",          "DMC-CUR.XML", "DMC-VAR.XML",
                                             "DMC-OLD.XML", "-t",          "DMC-T.XML"};
    // References to the -s object are moved to the -m object. There is no -u here, yet the
    // expected results show title and date replaced along with the code.
    auto move_to = [](const char* object) {
        return std::vector<std::string>{"-s", "DMC-S.XML", "-m", object, "DMC-T.XML"};
    };
    // Stands in both the input and the result of the move to DMC-CUR.XML, which has the same issue
    // and language as DMC-S.XML. The move to DMC-OLD.XML has to change it to 003-01 and de-DE.
    const std::string older_ident_of_s =
        "<issno issno=\"001\" inwork=\"00\"/><language language=\"en\" country=\"US\"/>";
    // The cases pair each vocabulary of the reference with each vocabulary of the source. For
    // example, an older reference to 040 keeps its refdm form, while title x becomes Current and
    // the date becomes 2024-01-01, written as issdate.
    const Case cases[] = {
        {"-u, both current", update, dm_ref("040", "", stale_current_items),
         dm_ref("040", "",
                "<dmRefAddressItems>" + date("2024") + dm_title("Current") +
                    "</dmRefAddressItems>")},
        {"-u, current reference, older source", update, dm_ref("041", "", stale_current_items),
         dm_ref("041", "", current_items)},
        {"-u, older reference, current source", update,
         "<refdm>" + avee("040") + stale_older_items + "</refdm>",
         "<refdm>" + avee("040") +
             "<dmtitle><techname>Current</techname></dmtitle>"
             "<issdate year=\"2024\" month=\"01\" day=\"01\"/></refdm>"},
        {"-u, older reference, current source with an information name variant", update,
         "<refdm>" + avee("042") + stale_older_items + "</refdm>",
         "<refdm>" + avee("042") +
             "<dmtitle><techname>Var</techname><infoname>I</infoname></dmtitle>"
             "<issdate year=\"2022\" month=\"01\" day=\"01\"/></refdm>"},
        {"-u, both older", update, "<refdm>" + avee("041") + stale_older_items + "</refdm>",
         "<refdm>" + avee("041") + older_items + "</refdm>"},
        {"-m, both current", move_to("DMC-CUR.XML"),
         dm_ref("060", language() + issue("001"), stale_current_items),
         dm_ref("040", language() + issue("001"),
                "<dmRefAddressItems>" + date("2024") + dm_title("Current") +
                    "</dmRefAddressItems>")},
        {"-m, current reference, older object", move_to("DMC-OLD.XML"),
         dm_ref("060", language() + issue("001"), stale_current_items),
         dm_ref("041", language("de", "DE") + issue("003", "01"), current_items)},
        {"-m, older reference, current object", move_to("DMC-CUR.XML"),
         "<refdm>" + avee("060") + stale_older_items + older_ident_of_s + "</refdm>",
         "<refdm>" + avee("040") +
             "<dmtitle><techname>Current</techname></dmtitle>"
             "<issdate year=\"2024\" month=\"01\" day=\"01\"/>" +
             older_ident_of_s + "</refdm>"},
        // The same vocabulary: the issno is copied as it stands, its type too.
        {"-m, both older", move_to("DMC-OLD.XML"),
         "<refdm>" + avee("060") + stale_older_items + older_ident_of_s + "</refdm>",
         "<refdm>" + avee("041") + older_items +
             "<issno issno=\"003\" inwork=\"01\" type=\"new\"/>"
             "<language language=\"de\" country=\"DE\"/></refdm>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string target = data_module(Module().info("050").content(c.ref));
        // Built by the same call as the target, so the two differ in nothing but the reference.
        std::string expected = data_module(Module().info("050").content(c.expected));
        dir.write("DMC-T.XML", target);
        pellux::test::Run whole = linkaudit(dir, c.args);
        EXPECT_EQ(whole.status, 0) << whole.err;
        expect_written(dir, "DMC-T.XML", expected);
        // --keep-format splices the same copies into the target's own bytes.
        dir.write("DMC-T.XML", target);
        // The first run has already updated the target, which is why it was put back just above;
        // otherwise this run would start from finished references.
        std::vector<std::string> kept = c.args;
        kept.insert(kept.begin(), "--keep-format");
        pellux::test::Run spliced = linkaudit(dir, kept);
        EXPECT_EQ(spliced.status, 0) << spliced.err;
        // Compared byte for byte, so the expected strings must have the exact order of elements
        // and attributes, with no added blanks.
        EXPECT_EQ(dir.read("DMC-T.XML"), expected);
    }
}

// A publication module reference of either vocabulary, from a source of the other.
TEST(LinkauditVocabulary, PublicationModuleTitles) {
    TempDir dir;
    dir.write("PMC-CUR.XML", pub_module("00001", "Current pub", "2023"));
    // These four values have to agree with the code that pm_ref writes for 00002, or the reference
    // would not match this source.
    const std::string older_code = "<pmc><modelic>EX</modelic><pmissuer>K0378</pmissuer>"
                                   "<pmnumber>00002</pmnumber><pmvolume>00</pmvolume></pmc>";
    dir.write("PMC-OLD.XML", "<pm><pmaddres>" + older_code +
                                 "<pmtitle>Older pub</pmtitle><issdate year=\"2011\" month=\"05\" "
                                 "day=\"06\"/></pmaddres></pm>");
    const std::vector<std::string> update = {"-u", "PMC-CUR.XML", "PMC-OLD.XML", "-t", "DMC-T.XML"};
    // In a current publication reference the title precedes the date, the reverse of a data module
    // reference. The older reference starts with a year alone and must gain month and day, so the
    // whole date is replaced.
    const Case cases[] = {
        {"current reference, older source", update,
         pm_ref("00002", "",
                "<pmRefAddressItems><pmTitle>x</pmTitle>" + date("1") + "</pmRefAddressItems>"),
         pm_ref("00002", "",
                "<pmRefAddressItems><pmTitle>Older pub</pmTitle><issueDate year=\"2011\" "
                "month=\"05\" day=\"06\"/></pmRefAddressItems>")},
        {"older reference, current source", update,
         "<refpm><pmc><modelic>EX</modelic><pmissuer>K0378</pmissuer><pmnumber>00001</pmnumber>"
         "<pmvolume>00</pmvolume></pmc><pmtitle>x</pmtitle><issdate year=\"1\"/></refpm>",
         "<refpm><pmc><modelic>EX</modelic><pmissuer>K0378</pmissuer><pmnumber>00001</pmnumber>"
         "<pmvolume>00</pmvolume></pmc><pmtitle>Current pub</pmtitle>"
         "<issdate year=\"2023\" month=\"01\" day=\"01\"/></refpm>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("DMC-T.XML", data_module(Module().info("050").content(c.ref)));
        pellux::test::Run r = linkaudit(dir, c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        expect_written(dir, "DMC-T.XML", data_module(Module().info("050").content(c.expected)));
    }
}

// A reference whose items already say what a source of the other vocabulary says is left as
// it is: --keep-format does not write its file.
TEST(LinkauditVocabulary, AReferenceUpToDateInItsOwnVocabularyIsLeftAlone) {
    TempDir dir;
    dir.write("DMC-OLD.XML", older_module("041"));
    // The items already say Older, Info and 2011-02-03 in current names, which is all that
    // DMC-OLD.XML could supply.
    std::string target =
        data_module(Module().info("050").content(dm_ref("041", "", current_items)));
    dir.write("DMC-T.XML", target);
    pellux::test::Run r =
        linkaudit(dir, {"--keep-format", "-u", "--summary", "DMC-OLD.XML", "DMC-T.XML"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Equal bytes alone would not tell an untouched file from one rewritten with the same content,
    // so the count in the summary is checked as well. It is searched for within the error output,
    // leaving the other summary lines free to change.
    EXPECT_NE(r.err.find("files written 0"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("DMC-T.XML"), target);
}
