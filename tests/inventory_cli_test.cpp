// pellux-inventory run as a program: the rows, cells and messages of each object kind, the
// command line, discovery and the official and latest-issue selections.
#include "core/base/file_system.hpp"
#include "inventory/inventory.hpp"
#include "tests/support/cli_harness.hpp"
#include "tests/support/in_process.hpp"

#include <gtest/gtest.h>

#include <libxml/xmlversion.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

using pellux::test::expect_run;
using pellux::test::TempDir;

namespace {

const std::string bin = PELLUX_INVENTORY_BIN;

const std::string dm_text =
    R"(<dmodule><identAndStatusSection><dmAddress><dmIdent>)"
    R"(<dmCode modelIdentCode="EX" systemDiffCode="A" systemCode="00" subSystemCode="0")"
    R"( subSubSystemCode="0" assyCode="00" disassyCode="00" disassyCodeVariant="A")"
    R"( infoCode="040" infoCodeVariant="A" itemLocationCode="D"/>)"
    R"(<language languageIsoCode="en" countryIsoCode="US"/>)"
    R"(<issueInfo issueNumber="001" inWork="00"/></dmIdent>)"
    R"(<dmAddressItems><issueDate year="Y" month="M" day="D"/>)"
    R"(<dmTitle><techName>Engine</techName><infoName>Description</infoName></dmTitle>)"
    R"(</dmAddressItems></dmAddress><dmStatus>)"
    R"(<responsiblePartnerCompany><enterpriseName>Maker</enterpriseName></responsiblePartnerCompany>)"
    R"(<originator><enterpriseName>Writer</enterpriseName></originator>)"
    R"(<applic><displayText><simplePara>All</simplePara></displayText></applic>)"
    R"(</dmStatus></identAndStatusSection><content/></dmodule>)";

// The extension must not reach the publication module's code cell.
const std::string pm_text =
    R"(<pm><identAndStatusSection><pmAddress><pmIdent>)"
    R"(<identExtension extensionProducer="P" extensionCode="X"/>)"
    R"(<pmCode modelIdentCode="EX" pmIssuer="B6865" pmNumber="EPWG1" pmVolume="00"/>)"
    R"(<language languageIsoCode="en" countryIsoCode="US"/>)"
    R"(<issueInfo issueNumber="002" inWork="01"/></pmIdent>)"
    "<pmAddressItems><issueDate year=\"2020\" month=\"01\" day=\"02\"/>"
    "<pmTitle>Bike\tmanual</pmTitle></pmAddressItems>"
    R"(</pmAddress><pmStatus/></identAndStatusSection><content/></pm>)";

const std::string comment_text =
    R"(<comment><identAndStatusSection><commentAddress><commentIdent>)"
    R"(<commentCode modelIdentCode="EX" senderIdent="12345" yearOfDataIssue="2020")"
    R"( seqNumber="00001" commentType="q"/>)"
    R"(<language languageIsoCode="en" countryIsoCode="US"/></commentIdent>)"
    R"(<commentAddressItems><commentTitle>Why</commentTitle>)"
    R"(<issueDate year="2020" month="03" day="04"/></commentAddressItems>)"
    R"(</commentAddress><commentStatus/></identAndStatusSection></comment>)";

const std::string imf_text =
    R"(<icnMetadataFile><imfIdentAndStatusSection><imfAddress><imfIdent>)"
    R"(<imfCode imfIdentIcn="ICN-EX-00001-001-01"/><issueInfo issueNumber="003" inWork="00"/>)"
    R"(</imfIdent><imfAddressItems><icnTitle>Wheel</icnTitle>)"
    R"(<issueDate year="2021" month="05" day="06"/></imfAddressItems></imfAddress>)"
    R"(</imfIdentAndStatusSection></icnMetadataFile>)";

// `text` with its first `from` replaced by `to`; fails the test when there is none.
std::string with(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

std::string usage_text() {
    return "Usage: pellux-inventory [-acfHhilorRTt]\n"
           "\n"
           "Options:\n"
           "  -l      Show only latest issue/inwork version\n"
           "  -I      Show only official issues\n"
           "  -f      Do not show filename\n"
           "  -c      Show data module code\n"
           "  -n      Show issue info\n"
           "  -L      Show language info\n"
           "  -t      Show tech and info name columns\n"
           "  -T      Show single title column\n"
           "  -i      Include issue date column\n"
           "  -r      Include responsible partner company column\n"
           "  -o      Include originator column\n"
           "  -a      Include applicability column\n"
           "  -H      Show headers on columns\n"
           "  -j <n>  Use <n> workers (default: one per CPU)\n"
           "  -w      Show only writable data module files\n"
           "  -R      Recursively search directories\n"
           "  -p      Print control characters\n"
           "  -D      List data modules\n"
           "  -P      List pub modules\n"
           "  -C      List comments\n"
           "  -M      List ICN metadata files\n"
           "  -h      Show this help message\n"
           "  --format <f>  List as text or json (one JSON object per row)\n"
           "  --strict  Exit with status 1 after an object that gets no row\n"
           "  --no-progress  Show no progress line on a terminal\n"
           "  --max-objects <n>  List at most <n> objects of each kind (0: no limit)\n";
}

std::string missing(const char* parent, const char* child, const std::string& path) {
    return std::string("pellux-inventory: ERROR: Element ") + parent + " missing child element " +
           child + " (" + path + ").\n";
}

// Writes a well-formed object of the kind that `path`'s file name names, with `in_work` as
// its in-work number.
void put(const TempDir& dir, const std::string& path, const std::string& in_work = "00") {
    std::string name = path.substr(path.rfind('/') + 1);
    std::string prefix = name.substr(0, 3);
    if (prefix == "PMC")
        dir.write(path, with(pm_text, R"(inWork="01")", "inWork=\"" + in_work + "\""));
    else if (prefix == "COM")
        dir.write(path, comment_text);
    else if (prefix == "IMF")
        dir.write(path, with(imf_text, R"(inWork="00")", "inWork=\"" + in_work + "\""));
    else
        dir.write(path, with(dm_text, R"(inWork="00")", "inWork=\"" + in_work + "\""));
}

void write_one_of_each_kind(const TempDir& dir) {
    dir.write("DMC-EX.XML", dm_text);
    dir.write("PMC-EX.XML", pm_text);
    dir.write("COM-EX.XML", comment_text);
    dir.write("IMF-EX.XML", imf_text);
}

// The file-name rows of `paths`, in the given order.
std::string rows(const std::vector<std::string>& paths) {
    std::string out;
    for (const std::string& path : paths)
        out += path + "\t\n";
    return out;
}

} // namespace

TEST(InventoryRows, DataModuleCellsOfTheWorkedExample) {
    TempDir dir;
    dir.write("DMC-EX.XML", dm_text);
    expect_run(
        dir, bin, {"-c", "-n", "-L", "-i", "-T", "DMC-EX.XML"},
        "DMC-EX.XML\tEX-A-00-00-00-00A-040A-D\ten-US\t001-00\tY-M-D\tEngine - Description\t\n", "",
        0);
}

TEST(InventoryRows, CodeCellExtensionAndLearnParts) {
    TempDir dir;
    dir.write("DMC-A.XML",
              with(with(dm_text, "<dmCode",
                        R"(<identExtension extensionProducer="P" extensionCode="X"/><dmCode)"),
                   "itemLocationCode=\"D\"",
                   R"(itemLocationCode="D" learnCode="H10" learnEventCode="A")"));
    // One learn attribute alone gives no learn part, and no "(null)" either.
    dir.write("DMC-B.XML", with(dm_text, "itemLocationCode=\"D\"", R"(learnCode="H10")"));
    expect_run(dir, bin, {"-f", "-c"},
               "P-X-EX-A-00-00-00-00A-040A-D-H10A\t\nEX-A-00-00-00-00A-040A-(null)\t\n", "", 0);
}

TEST(InventoryRows, EveryColumnOfEveryKindWithHeader) {
    TempDir dir;
    write_one_of_each_kind(dir);
    // Publication modules, comments and ICN metadata files have one title cell and no
    // responsible partner company, originator or applicability cells; comments have an
    // empty issue cell, ICN metadata files an empty language cell.
    expect_run(
        dir, bin, {"-A", "-H"},
        "FILENAME\tCODE\tLANG\tISSUE\tDATE\tTECH NAME/TITLE\tINFO NAME\tRPC\tORIG\tAPPLIC\t\n"
        "DMC-EX.XML\tEX-A-00-00-00-00A-040A-D\ten-US\t001-00\tY-M-D\tEngine\tDescription\t"
        "Maker\tWriter\tAll\t\n"
        "PMC-EX.XML\tEX-B6865-EPWG1-00\ten-US\t002-01\t2020-01-02\tBike manual\t\n"
        "COM-EX.XML\tEX-12345-2020-00001-q\ten-US\t\t2020-03-04\tWhy\t\n"
        "IMF-EX.XML\tICN-EX-00001-001-01\t\t003-00\t2021-05-06\tWheel\t\n",
        "", 0);
    expect_run(dir, bin, {"-H", "-T", "-c", "-P", "-M"},
               "FILENAME\tCODE\tTITLE\t\n"
               "PMC-EX.XML\tEX-B6865-EPWG1-00\tBike manual\t\n"
               "IMF-EX.XML\tICN-EX-00001-001-01\tWheel\t\n",
               "", 0);
    // No column applies to a publication module: an empty line each.
    expect_run(dir, bin, {"-f", "-r", "-P"}, "\n", "", 0);
}

TEST(InventoryRows, TitleCellsWithoutInfoName) {
    TempDir dir;
    dir.write("DMC-EX.XML", with(dm_text, "<infoName>Description</infoName>", ""));
    expect_run(dir, bin, {"-t"}, "DMC-EX.XML\tEngine\t \t\n", "", 0);
    expect_run(dir, bin, {"-T"}, "DMC-EX.XML\tEngine\t\n", "", 0);
}

TEST(InventoryRows, ControlCharactersInTitles) {
    TempDir dir;
    dir.write("DMC-EX.XML",
              with(with(dm_text, "Engine", "En\tgi\nne&#13;"), "Description", "De\nsc"));
    dir.write("PMC-EX.XML", with(pm_text, "Bike\tmanual", "Bike\nmanual"));
    dir.write("COM-EX.XML", with(comment_text, "Why", "W\thy"));
    // Tabs and line feeds become spaces in data and publication module titles only;
    // carriage returns (a character reference, which the parser does not normalise) stay;
    // -p prints them all.
    expect_run(dir, bin, {"-f", "-t"}, "En gi ne\r\tDe sc\t\nBike manual\t\nW\thy\t\n", "", 0);
    expect_run(dir, bin, {"-f", "-T", "-p"}, "En\tgi\nne\r - De\nsc\t\nBike\nmanual\t\nW\thy\t\n",
               "", 0);
}

TEST(InventoryRows, AbsentValuesAndOptionalElements) {
    TempDir dir;
    // No issueDate: listed, the date cell is "(null)" values; an rpc without
    // enterpriseName, no originator, and a displayText without simplePara.
    dir.write("DMC-A.XML",
              with(with(with(with(dm_text, R"(<issueDate year="Y" month="M" day="D"/>)", ""),
                             "<enterpriseName>Maker</enterpriseName>", ""),
                        "<originator><enterpriseName>Writer</enterpriseName></originator>", ""),
                   "<simplePara>All</simplePara>", ""));
    // No applic at all, and a language without its attributes.
    dir.write(
        "DMC-B.XML",
        with(with(dm_text,
                  "<applic><displayText><simplePara>All</simplePara></displayText></applic>", ""),
             R"(languageIsoCode="en" countryIsoCode="US")", ""));
    dir.write("COM-A.XML", with(comment_text, "<commentTitle>Why</commentTitle>", ""));
    dir.write("IMF-A.XML", with(imf_text, "<icnTitle>Wheel</icnTitle>", ""));
    expect_run(dir, bin, {"-f", "-L", "-i", "-r", "-o", "-a", "-T"},
               "en-US\t(null)-(null)-(null)\tEngine - Description\t\t\t(null)\t\n"
               "(null)-(null)\tY-M-D\tEngine - Description\tMaker\tWriter\t\t\n"
               "en-US\t2020-03-04\t\t\n"
               "\t2021-05-06\t\t\n",
               "", 0);
}

TEST(InventoryRows, MissingRequiredElementGivesMessageAndNoRow) {
    struct Case {
        const char* file;
        std::string text;
        const char* parent;
        const char* child;
        std::vector<std::string> options;
    } cases[] = {
        {"DMC-A.XML",
         with(with(dm_text, "<dmStatus>", "<status>"), "</dmStatus>", "</status>"),
         "identAndStatusSection",
         "dmStatus",
         {}},
        {"DMC-A.XML", "<other/>", "other", "identAndStatusSection", {}},
        {"DMC-A.XML", with(dm_text, "<language ", "<lang "), "dmIdent", "language", {"-c"}},
        {"DMC-A.XML", with(dm_text, "<techName>Engine</techName>", ""), "dmTitle", "techName", {}},
        {"PMC-A.XML", with(pm_text, "<issueDate ", "<date "), "pmAddressItems", "issueDate", {}},
        {"PMC-A.XML",
         with(with(pm_text, "<pmIdent>", "<ident>"), "</pmIdent>", "</ident>"),
         "pmAddress",
         "pmIdent",
         {}},
        {"COM-A.XML", with(comment_text, "<language ", "<lang "), "commentIdent", "language", {}},
        {"IMF-A.XML", with(imf_text, "<imfCode ", "<code "), "imfIdent", "imfCode", {}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write(c.file, c.text);
        // The next object of the same kind still gets its row.
        std::string next = std::string(c.file).substr(0, 4) + "B.XML";
        std::string kind = next.substr(0, 3);
        dir.write(next, kind == "DMC"   ? dm_text
                        : kind == "PMC" ? pm_text
                        : kind == "COM" ? comment_text
                                        : imf_text);
        std::vector<std::string> args = c.options;
        args.push_back(c.file);
        args.push_back(next);
        std::string row = next + "\t" + (c.options.empty() ? "" : "EX-A-00-00-00-00A-040A-D\t");
        expect_run(dir, bin, args, row + "\n", missing(c.parent, c.child, c.file), 0);
    }
}

TEST(InventoryRows, UnparseableFileHasLibxmlMessagesAndNoRow) {
    TempDir dir;
    dir.write("DMC-A.XML", "<dmodule><a>");
    dir.write("DMC-B.XML", dm_text);
    expect_run(dir, bin, {}, "DMC-B.XML\t\n",
               "DMC-A.XML:1: parser error : Premature end of data in tag a line 1\n"
               "<dmodule><a>\n"
               "            ^\n",
               0);
}

TEST(InventoryCommandLine, UsageAndVersionEndTheRun) {
    TempDir dir;
    dir.write("DMC-EX.XML", dm_text);
    expect_run(dir, bin, {"-h"}, usage_text(), "", 0);
    expect_run(dir, bin, {"DMC-EX.XML", "-?"}, usage_text(), "", 0);
    expect_run(dir, bin, {"-c", "-x", "DMC-EX.XML"}, usage_text(),
               bin + ": invalid option -- 'x'\n", 2);
    // The lister has no version of its own: the banner gives the suite's.
    expect_run(dir, bin, {"-c", "--version", "DMC-EX.XML"},
               std::string("pellux-inventory (pellux-tools) ") + PELLUX_SUITE_VERSION +
                   "\nUsing libxml " + LIBXML_VERSION_STRING + "\n",
               "", 0);
}

TEST(InventoryCommandLine, ColumnOptionsActInOrder) {
    TempDir dir;
    dir.write("DMC-EX.XML", dm_text);
    // Without a column nothing is read or printed, not even the header or a message.
    dir.write("DMC-BAD.XML", "<x>");
    expect_run(dir, bin, {"-f", "-H"}, "", "", 0);
    expect_run(dir, bin, {"-c", "-f", "-H", "-I", "-l", "nonexistent"}, "CODE\t\n", "", 0);
    expect_run(dir, bin, {"-A", "-f", "DMC-EX.XML"},
               "EX-A-00-00-00-00A-040A-D\ten-US\t001-00\tY-M-D\tEngine\tDescription\tMaker\t"
               "Writer\tAll\t\n",
               "", 0);
    expect_run(dir, bin, {"-f", "-A", "DMC-EX.XML"},
               "DMC-EX.XML\tEX-A-00-00-00-00A-040A-D\ten-US\t001-00\tY-M-D\tEngine\t"
               "Description\tMaker\tWriter\tAll\t\n",
               "", 0);
}

TEST(InventoryCommandLine, KindOptionsChooseTheListsPrintedInFixedOrder) {
    TempDir dir;
    write_one_of_each_kind(dir);
    expect_run(dir, bin, {"IMF-EX.XML", "COM-EX.XML", "PMC-EX.XML", "DMC-EX.XML"},
               "DMC-EX.XML\t\nPMC-EX.XML\t\nCOM-EX.XML\t\nIMF-EX.XML\t\n", "", 0);
    expect_run(dir, bin, {"-M", "-D"}, "DMC-EX.XML\t\nIMF-EX.XML\t\n", "", 0);
    expect_run(dir, bin, {"-C", "-H"}, "FILENAME\t\nCOM-EX.XML\t\n", "", 0);
}

TEST(InventoryDiscovery, WorkingDirectoryAndRecursion) {
    TempDir dir;
    for (const char* path :
         {"DMC-B.XML", "DMC-A.XML", "DMC-Y.xml", "sub/DMC-C.XML", "sub/deeper/DMC-D.XML",
          "DDN-X.XML", "dmc-x.XML", "DMC-Z.XML.bak", "README"})
        put(dir, path);
    expect_run(dir, bin, {}, rows({"DMC-A.XML", "DMC-B.XML", "DMC-Y.xml"}), "", 0);
    expect_run(
        dir, bin, {"-R"},
        rows({"DMC-A.XML", "DMC-B.XML", "DMC-Y.xml", "sub/deeper/DMC-D.XML", "sub/DMC-C.XML"}), "",
        0);
    // Operands that are all skipped do not lead to a walk of ".".
    expect_run(dir, bin, {"missing", "README"}, "", "", 0);
}

// The comments below `prefix` in the order a depth-first walk meets them, the entries of
// each directory taken as readdir gives them.
static void comments_depth_first(const std::string& root, const std::string& prefix,
                                 std::vector<std::string>& found) {
    pellux::Expected<pellux::DirHandle> dir = pellux::open_directory(root + "/" + prefix);
    ASSERT_TRUE(dir) << dir.reason();
    while (const dirent* entry = readdir(dir->get())) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (name.rfind("COM-", 0) == 0)
            found.push_back(prefix + name);
        else
            comments_depth_first(root, prefix + name + "/", found);
    }
}

TEST(InventoryDiscovery, RecursionIsDepthFirst) {
    TempDir dir;
    for (const char* path : {"COM-1.XML", "a/COM-2.XML", "a/b/COM-3.XML", "a/COM-4.XML",
                             "COM-5.XML", "c/COM-6.XML", "c/d/e/COM-7.XML", "COM-8.XML"})
        put(dir, path);
    // Comments are not sorted, so they show the walk's own order.
    std::vector<std::string> expected;
    comments_depth_first(dir.path(), "", expected);
    ASSERT_EQ(expected.size(), 8u);
    expect_run(dir, bin, {"-R"}, rows(expected), "", 0);
    std::vector<std::string> top;
    std::copy_if(expected.begin(), expected.end(), std::back_inserter(top),
                 [](const std::string& path) { return path.find('/') == std::string::npos; });
    expect_run(dir, bin, {}, rows(top), "", 0);
}

// Links are followed, but one that leads back into the walk is not entered: each object is
// listed once, and a link to a directory outside the walk is still walked.
TEST(InventoryDiscovery, LinksBackUpTheTreeAreNotWalkedAgain) {
    TempDir dir;
    put(dir, "csdb/COM-1.XML");
    put(dir, "csdb/sub/COM-2.XML");
    put(dir, "other/COM-3.XML");
    ASSERT_EQ(symlink("..", (dir / "csdb/sub/up").c_str()), 0);
    ASSERT_EQ(symlink(".", (dir / "csdb/self").c_str()), 0);
    ASSERT_EQ(symlink("../../other", (dir / "csdb/sub/out").c_str()), 0);
    pellux::test::Run r = pellux::test::run(
        pellux::test::Command{PELLUX_INVENTORY_BIN, {"-R", "csdb"}, dir.path(), "", ""});
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(r.out.substr(at, end - at));
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"csdb/COM-1.XML\t", "csdb/sub/COM-2.XML\t",
                                               "csdb/sub/out/COM-3.XML\t"}))
        << r.out;
}

// Directories reached again under other names are walked again, so a tree of links can hold
// very many paths; a directory whose walk found nothing is not walked again where it would
// find nothing again, which keeps such walks short without changing what is listed.
TEST(InventoryDiscovery, WalksThroughManyLinkPathsStayShort) {
    auto link = [](const TempDir& dir, const std::string& to, const std::string& at) {
        ASSERT_EQ(symlink(to.c_str(), (dir / at).c_str()), 0) << at;
    };
    // The folder of one level ("l<level>"), appended rather than added to a literal, which
    // GCC 12 takes for overlapping copies when optimizing (a false -Wrestrict).
    auto folder = [](int level) {
        std::string name = "l";
        name += std::to_string(level);
        return name;
    };
    // Two links per level to the next one: 2^40 paths to the last level.
    for (bool with_up_links : {false, true}) {
        TempDir dir;
        for (int level = 0; level < 40; ++level) {
            std::string here = folder(level);
            std::string next = "../" + folder(level + 1);
            std::filesystem::create_directories(dir / here);
            std::filesystem::create_directories(dir / folder(level + 1));
            link(dir, next, here + "/a");
            link(dir, next, here + "/b");
            if (with_up_links && level > 0)
                link(dir, "../" + folder(level - 1), here + "/up");
        }
        expect_run(dir, bin, {"-R", "l0"}, "", "", 0);
        // An object at the end makes every path a row, up to the limit of a full list.
        put(dir, "l40/DMC-A.XML");
        expect_run(dir, bin, {"-R", "l20"}, "",
                   "pellux-inventory: ERROR: Maximum data modules reached (10240).\n", 1);
    }
    // x finds nothing below top/r (its link p leads back to r, on the walk), but below
    // top/x2 its link p leads to r's object.
    TempDir dir;
    put(dir, "r/DMC-A.XML");
    std::filesystem::create_directories(dir / "top");
    std::filesystem::create_directories(dir / "x");
    link(dir, "../x", "r/x");
    link(dir, "../r", "x/p");
    link(dir, "../r", "top/r");
    link(dir, "../x", "top/x2");
    expect_run(dir, bin, {"-R", "top"}, rows({"top/r/DMC-A.XML", "top/x2/p/DMC-A.XML"}), "", 0);
}

TEST(InventoryDiscovery, OperandsKeepTheTextAsTyped) {
    TempDir dir;
    put(dir, "DMC-A.XML");
    put(dir, "sub/DMC-C.XML");
    expect_run(
        dir, bin, {"sub", "sub/", ".", "sub//", "sub/../DMC-A.XML"},
        rows({"DMC-A.XML", "sub/../DMC-A.XML", "sub//DMC-C.XML", "sub/DMC-C.XML", "sub/DMC-C.XML"}),
        "", 0);
    expect_run(dir, bin, {"-R", dir.path()}, rows({dir / "DMC-A.XML", dir / "sub/DMC-C.XML"}), "",
               0);
}

TEST(InventoryDiscovery, LongPathsAreKeptWhole) {
    TempDir dir;
    const std::string deep = std::string(120, 'a') + "/" + std::string(120, 'b') + "/" +
                             std::string(120, 'c') + "/DMC-" + std::string(200, 'X') + ".XML";
    put(dir, deep);
    expect_run(dir, bin, {"-R", "-c"}, deep + "\tEX-A-00-00-00-00A-040A-D\t\n", "", 0);
    expect_run(dir, bin, {"-l", deep, deep}, rows({deep}), "", 0);
}

TEST(InventoryDiscovery, DirectoryNamedLikeAnObjectIsListedNotWalked) {
    TempDir dir;
    put(dir, "DMC-DIR.XML/DMC-IN.XML");
    const std::string messages = "I/O error : Is a directory\n"
                                 "DMC-DIR.XML:1: parser error : Document is empty\n\n^\n";
    expect_run(dir, bin, {"-R"}, "", messages, 0);
    // A trailing slash does not hide the name from the test.
    expect_run(dir, bin, {"DMC-DIR.XML/"}, "",
               "I/O error : Is a directory\n"
               "DMC-DIR.XML/:1: parser error : Document is empty\n\n^\n",
               0);
}

TEST(InventoryDiscovery, SortedWithoutRegardToCaseAndStable) {
    TempDir dir;
    for (const char* path : {"DMC-b.XML", "DMC-A.XML", "DMC-A_1.XML", "DMC-AB.XML", "DMC-a.XML",
                             "COM-B.XML", "COM-A.XML"})
        put(dir, path);
    // '.' sorts before '_', and '_' before every letter; equal keys keep their order;
    // comments are not sorted at all.
    expect_run(dir, bin,
               {"COM-B.XML", "DMC-b.XML", "DMC-a.XML", "DMC-AB.XML", "DMC-A.XML", "COM-A.XML",
                "DMC-A_1.XML"},
               rows({"DMC-a.XML", "DMC-A.XML", "DMC-A_1.XML", "DMC-AB.XML", "DMC-b.XML",
                     "COM-B.XML", "COM-A.XML"}),
               "", 0);
    // Enough equal keys for an unstable sort to move some of them.
    std::vector<std::string> operands;
    for (int i = 0; i < 30; ++i)
        operands.insert(operands.end(), {"DMC-a.XML", "DMC-A.XML", "DMC-A.XML"});
    expect_run(dir, bin, operands, rows(operands), "", 0);
}

TEST(InventorySelection, LatestIssueOfEachObject) {
    TempDir dir;
    const std::vector<std::string> objects = {"DMC-A_001-00_EN-US.XML",
                                              "DMC-A_001-01_EN-US.XML",
                                              "DMC-A_002-00_EN-US.XML",
                                              "DMC-B_002-00_EN-US.XML",
                                              "DMC-B_002-00_FR-FR.XML",
                                              "DMC-C-H10A_001-00_EN-US.XML",
                                              "DMC-C_001-00_EN-US.XML",
                                              "my_dir/DMC-D_001-00_EN-US.XML",
                                              "my_dir/DMC-E_001-00_EN-US.XML",
                                              "my_dir/DMC-E_002-00_EN-US.XML",
                                              "PMC-A_001-00_EN-US.XML",
                                              "PMC-A_002-00_EN-US.XML",
                                              "COM-A_1.XML",
                                              "COM-A_2.XML",
                                              "IMF-A_001-00.XML",
                                              "IMF-A_001-01.XML"};
    for (const std::string& path : objects)
        put(dir, path);
    std::vector<std::string> args = {"-l"};
    args.insert(args.end(), objects.begin(), objects.end());
    // A learn-coded module and the plain one are two objects; so are two modules of a
    // directory whose name holds '_'. Comments are never reduced.
    expect_run(dir, bin, args,
               rows({"DMC-A_002-00_EN-US.XML", "DMC-B_002-00_FR-FR.XML",
                     "DMC-C-H10A_001-00_EN-US.XML", "DMC-C_001-00_EN-US.XML",
                     "my_dir/DMC-D_001-00_EN-US.XML", "my_dir/DMC-E_002-00_EN-US.XML",
                     "PMC-A_002-00_EN-US.XML", "COM-A_1.XML", "COM-A_2.XML", "IMF-A_001-01.XML"}),
               "", 0);
    // The same operand twice is one object under -l, two rows without it.
    expect_run(dir, bin, {"-l", "DMC-C_001-00_EN-US.XML", "DMC-C_001-00_EN-US.XML"},
               rows({"DMC-C_001-00_EN-US.XML"}), "", 0);
    expect_run(dir, bin, {"DMC-C_001-00_EN-US.XML", "DMC-C_001-00_EN-US.XML"},
               rows({"DMC-C_001-00_EN-US.XML", "DMC-C_001-00_EN-US.XML"}), "", 0);
}

TEST(InventorySelection, OfficialIssuesOnly) {
    TempDir dir;
    put(dir, "DMC-A_001-00.XML", "00");
    put(dir, "DMC-A_002-01.XML", "01");
    put(dir, "DMC-B_001-000.XML", "000");
    dir.write("DMC-C.XML", "<dmodule>");
    put(dir, "PMC-A_001-00.XML", "00");
    put(dir, "PMC-B_001-01.XML", "01");
    put(dir, "COM-A.XML");
    put(dir, "IMF-A_001-00.XML", "00");
    put(dir, "IMF-A_001-01.XML", "01");
    put(dir, "IMF-B_001-02.XML", "02");
    // An unparseable file is reported once, by the official-issue test, and dropped.
    const std::string messages = "DMC-C.XML:1: parser error : Premature end of data in tag "
                                 "dmodule line 1\n<dmodule>\n         ^\n";
    expect_run(dir, bin, {"-I"},
               rows({"DMC-A_001-00.XML", "PMC-A_001-00.XML", "COM-A.XML", "IMF-A_001-00.XML"}),
               messages, 0);
    // Latest of the official issues, not the latest issue.
    expect_run(dir, bin, {"-I", "-l", "-D", "-M"}, rows({"DMC-A_001-00.XML", "IMF-A_001-00.XML"}),
               messages, 0);
    expect_run(dir, bin,
               {"-l", "-D", "-M", "DMC-A_001-00.XML", "DMC-A_002-01.XML", "IMF-A_001-00.XML",
                "IMF-A_001-01.XML"},
               rows({"DMC-A_002-01.XML", "IMF-A_001-01.XML"}), "", 0);
}

TEST(InventoryDiscovery, UnreadableAndReadOnlyPathsAreSkippedSilently) {
    if (std::string why = pellux::test::unprivileged_skip_reason(bin); !why.empty())
        GTEST_SKIP() << why;
    TempDir dir;
    for (const char* path : {"DMC-A.XML", "DMC-LOCKED.XML", "DMC-RO.XML", "closed/DMC-B.XML",
                             "ro/DMC-C.XML", "ro/DMC-D.XML"})
        put(dir, path);
    dir.hand_to_runner();
    auto expect = [&](const std::vector<std::string>& args, const std::string& out) {
        expect_run(pellux::test::Command{bin, args, dir.path(), "", "",
                                         pellux::test::Output::CAPTURED, true},
                   out, "", 0);
    };
    chmod((dir / "DMC-LOCKED.XML").c_str(), 0);
    chmod((dir / "closed").c_str(), 0);
    chmod((dir / "DMC-RO.XML").c_str(), 0444);
    chmod((dir / "ro/DMC-D.XML").c_str(), 0444);
    expect({"-R"}, rows({"DMC-A.XML", "DMC-RO.XML", "ro/DMC-C.XML", "ro/DMC-D.XML"}));
    expect({"DMC-LOCKED.XML", "closed", "closed/DMC-B.XML", "DMC-A.XML"}, rows({"DMC-A.XML"}));
    expect({"-w", "-R"}, rows({"DMC-A.XML", "ro/DMC-C.XML"}));
    chmod((dir / "ro").c_str(), 0555);
    expect({"-w", "ro", "DMC-RO.XML", "DMC-A.XML"}, rows({"DMC-A.XML"}));
    expect({"-w", "-R"}, rows({"DMC-A.XML"}));
}

TEST(InventoryDiscovery, TenThousandTwoHundredFortyObjectsOfAKindAtMost) {
    TempDir dir;
    // One data module linked under every name: 10240 rows.
    put(dir, "DMC-00000.XML");
    std::vector<std::string> names = {"DMC-00000.XML"};
    for (int i = 1; i < 10240; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "DMC-%05d.XML", i);
        ASSERT_EQ(link((dir / "DMC-00000.XML").c_str(), (dir / name).c_str()), 0);
        names.push_back(name);
    }
    expect_run(dir, bin, {}, rows(names), "", 0);

    struct Case {
        const char* prefix;
        const char* message;
    } cases[] = {
        {"DMC-", "Maximum data modules reached (10240).\n"},
        {"PMC-", "Maximum pub modules reached (10240).\n"},
        {"COM-", "Maximum comments reached (10240).\n"},
        {"IMF-", "Maximum IMFs reached (10240).\n"},
    };
    for (const Case& c : cases) {
        // Empty files: a full list ends the run before any file is read.
        TempDir full;
        std::filesystem::create_directory(full / "d");
        for (int i = 0; i <= 10240; ++i) {
            std::string path = full / ("d/" + std::string(c.prefix) + std::to_string(i) + ".XML");
            std::FILE* f = std::fopen(path.c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fclose(f);
        }
        expect_run(full, bin, {"-H", "-A", "d"}, "",
                   std::string("pellux-inventory: ERROR: ") + c.message, 1);
        // --max-objects moves the limit, 0 takes it away (empty files get no rows).
        pellux::test::Run all =
            pellux::test::run({bin, {"--max-objects", "0", "d"}, full.path(), "", ""});
        EXPECT_EQ(all.status, 0);
        size_t read = 0;
        for (size_t at = 0; (at = all.err.find("Document is empty", at)) != std::string::npos; ++at)
            ++read;
        EXPECT_EQ(read, 10241u);
        std::string message = c.message;
        message.replace(message.find("10240"), 5, "3");
        expect_run(full, bin, {"--max-objects=3", "d"}, "",
                   std::string("pellux-inventory: ERROR: ") + message, 1);
    }
    TempDir empty;
    for (const char* bad : {"-1", "x", "", "3x", "99999999999999999999999"})
        expect_run(empty, bin, {"--max-objects", bad}, "",
                   std::string("pellux-inventory: ERROR: Invalid number of objects: ") +
                       (*bad != '\0' ? bad : "\"\"") + "\n",
                   2);
}

// --format json: a record per row keyed by the column names, cells as they are (a tab kept),
// no header; --strict: status 1 after an object that got no row.
TEST(InventoryCommandLine, JsonAndStrict) {
    TempDir dir;
    dir.write("DMC-EX.XML", with(with(dm_text, "Engine", "En\tgine"), "Description", "Desc"));
    dir.write("PMC-EX.XML", pm_text);
    dir.write("DMC-BAD.XML", "<dmodule><a>");
    dir.write("empty/README", "");
    std::string bad = "DMC-BAD.XML:1: parser error : Premature end of data in tag a line 1\n"
                      "<dmodule><a>\n"
                      "            ^\n";
    const std::string none =
        "pellux-inventory: ERROR: Could not read DMC-NONE.XML: No such file or directory\n";
    const std::string nothing = "pellux-inventory: ERROR: No object was read.\n";
    const pellux::test::RunCase cases[] = {
        {{"--format=json", "-H", "-c", "-t", "-p", "DMC-EX.XML", "PMC-EX.XML"},
         "{\"FILENAME\":\"DMC-EX.XML\",\"CODE\":\"EX-A-00-00-00-00A-040A-D\",\"TECH NAME/TITLE\":"
         "\"En\\tgine\",\"INFO NAME\":\"Desc\"}\n"
         "{\"FILENAME\":\"PMC-EX.XML\",\"CODE\":\"EX-B6865-EPWG1-00\",\"TECH NAME/TITLE\":"
         "\"Bike\\tmanual\"}\n",
         "",
         0},
        {{"--format=gnu"}, "", "pellux-inventory: ERROR: Unknown format: gnu\n", 2},
        {{"--strict", "DMC-EX.XML"}, "DMC-EX.XML\t\n", "", 0},
        {{"--strict", "DMC-BAD.XML", "DMC-EX.XML"}, "DMC-EX.XML\t\n", bad, 1},
        // In json each unreadable file is a record of its own too.
        {{"--strict", "--format=json", "DMC-BAD.XML"},
         R"({"type":"unreadable-file","file":"DMC-BAD.XML","reason":"Premature end of data in tag a line 1"})"
         "\n",
         bad,
         1},
        {{"--format=json", "DMC-BAD.XML"}, "", bad, 0},
        {{"DMC-BAD.XML", "DMC-EX.XML"}, "DMC-EX.XML\t\n", bad, 0},
        // Failing closed: an operand that cannot be read is named, a run that lists no object
        // at all is a problem; without --strict both pass in silence as before.
        {{"--strict", "DMC-NONE.XML", "DMC-EX.XML"}, "DMC-EX.XML\t\n", none, 1},
        {{"--strict", "--format=json", "DMC-NONE.XML"},
         R"({"type":"unreadable-file","file":"DMC-NONE.XML","reason":"No such file or directory"})"
         "\n",
         none + nothing,
         1},
        {{"DMC-NONE.XML", "DMC-EX.XML"}, "DMC-EX.XML\t\n", "", 0},
        {{"--strict", "-C"}, "", nothing, 1},
        {{"--strict", "empty"}, "", nothing, 1},
        {{"--strict", "-R", "empty"}, "", nothing, 1},
        {{"empty"}, "", "", 0},
    };
    for (const pellux::test::RunCase& c : cases)
        expect_run(dir, bin, c.args, c.out, c.err, c.status);
}

TEST(InventoryCommandLine, ProgressOnATerminalOnly) {
    TempDir dir;
    dir.write("DMC-EX.XML", dm_text);
    dir.write("PMC-EX.XML", pm_text);
    pellux::test::PseudoTerminal pty;
    auto list = [&](std::vector<std::string> args, int err) {
        return pellux::test::run_in_process(pellux::inventory::inventory_main, "pellux-inventory",
                                            dir.path(), std::move(args), err);
    };
    EXPECT_EQ(list({}, pty.terminal), 0);
    std::string err = pellux::test::drain(pty.reader);
    EXPECT_NE(err.find("\rpellux-inventory: listing 2/2\x1b[K\r\x1b[K"), std::string::npos) << err;
    EXPECT_EQ(pellux::test::without_progress(err, "pellux-inventory"), "");
    EXPECT_EQ(list({"--no-progress"}, pty.terminal), 0);
    EXPECT_EQ(pellux::test::drain(pty.reader), "");
}
