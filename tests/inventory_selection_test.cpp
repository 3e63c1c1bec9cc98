// The object lister's pieces on their own: name tests, sort order, the latest-issue
// reduction, and the row printers on documents that never touched the disk.
#include "core/run/output.hpp"
#include "inventory/discovery.hpp"
#include "inventory/inventory.hpp"
#include "inventory/rows.hpp"
#include "inventory/selection.hpp"
#include "tests/support/xml_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pellux;
using namespace pellux::inventory;

TEST(ObjectKind, NameTestsInOrder) {
    struct Case {
        const char* name;
        std::optional<ObjectKind> kind;
    } cases[] = {
        {"DMC-X.XML", ObjectKind::DATA_MODULE},
        {"DME-X.xml", ObjectKind::DATA_MODULE},
        {"PME-X.XmL", ObjectKind::PUB_MODULE},
        {"COM-X.XML", ObjectKind::COMMENT},
        {"IMF-X.XML", ObjectKind::ICN_METADATA},
        {"dmc-x.XML", std::nullopt},
        {"DDN-X.XML", std::nullopt},
        {"ICN-X.XML", std::nullopt},
        {"DMC-X.XML.bak", std::nullopt},
        {"DMC-", std::nullopt},
        {".XML", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(object_kind(c.name), c.kind) << c.name;
}

TEST(ComparePaths, FoldsAsciiCaseOnly) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"DMC-A", "dmc-a", 0},   {"DMC-A_", "DMC-AB", -1}, // '_' before every letter
        {"DMC-A", "DMC-A_", -1},                           // a prefix first
        {"DMC-[", "DMC-a", -1}, // '[' (0x5B) is not folded: it stays before 'a'
        {"sub/X", "sub/.X", 1},  {"\xC3\xA9", "z", 1}, // bytes above 0x7F after ASCII, not before
    };
    for (const Case& c : cases) {
        int got = compare_paths(c.a, c.b);
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " " << c.b;
        EXPECT_EQ((got > 0) - (got < 0),
                  -((compare_paths(c.b, c.a) > 0) - (compare_paths(c.b, c.a) < 0)));
    }
}

TEST(KeepLatest, WholeKeysBeforeTheFirstUnderscoreOfTheFileName) {
    struct Case {
        std::vector<std::string> sorted;
        std::vector<std::string> latest;
    } cases[] = {
        {{"DMC-A_001-00_EN-US.XML", "DMC-A_001-01_EN-US.XML", "DMC-A_002-00_EN-US.XML"},
         {"DMC-A_002-00_EN-US.XML"}},
        {{"DMC-A_002-00_EN-US.XML", "DMC-A_002-00_FR-FR.XML"}, {"DMC-A_002-00_FR-FR.XML"}},
        // A longer code that begins with the key is another object.
        {{"DMC-A-H10A_001-00.XML", "DMC-A_001-00.XML"},
         {"DMC-A-H10A_001-00.XML", "DMC-A_001-00.XML"}},
        {{"DMC-A.XML", "DMC-A_001-00.XML"}, {"DMC-A.XML", "DMC-A_001-00.XML"}},
        // '_' in a directory name does not end the key; the directory stays part of it.
        {{"my_dir/DMC-A_001.XML", "my_dir/DMC-B_001.XML", "my_dir/DMC-B_002.XML"},
         {"my_dir/DMC-A_001.XML", "my_dir/DMC-B_002.XML"}},
        {{"a/DMC-A_001.XML", "b/DMC-A_002.XML"}, {"a/DMC-A_001.XML", "b/DMC-A_002.XML"}},
        {{"DMC-A.XML", "DMC-A.XML"}, {"DMC-A.XML"}},
        // Only neighbours merge, and keys compare with their letter case.
        {{"DMC-A_1.XML", "DMC-a_1.XML", "DMC-A_2.XML"},
         {"DMC-A_1.XML", "DMC-a_1.XML", "DMC-A_2.XML"}},
        {{}, {}},
    };
    for (Case& c : cases) {
        std::vector<std::string> input = c.sorted;
        EXPECT_EQ(keep_latest(std::move(input)), c.latest) << c.sorted.size();
    }
}

namespace {

// Prints `result` as the committer does, the streams flushed, and tells whether it had a row.
bool printed(const ObjectRow& result) {
    print_row(result);
    StandardStreams::get().flush();
    return result.row.has_value();
}

} // namespace

TEST(RowPrinters, WorkOnDocumentsInMemory) {
    // A document without a root element, as a fuzzer may build one: reported, no row.
    XmlDoc empty(xmlNewDoc(pellux::to_xml("1.0")));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(printed(dm_row(empty.get(), "mem", 0x7FF, true)));
    EXPECT_FALSE(printed(imf_row(nullptr, "mem", 0x7FF)));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "pellux-inventory: ERROR: Element  missing child element identAndStatusSection "
              "(mem).\n"
              "pellux-inventory: ERROR: Element  missing child element imfIdentAndStatusSection "
              "(mem).\n");

    XmlDoc pm = pellux::test::parse(
        "<pm><identAndStatusSection><pmAddress><pmIdent><pmCode/><language/><issueInfo/>"
        "</pmIdent><pmAddressItems><pmTitle>T</pmTitle><issueDate/></pmAddressItems>"
        "</pmAddress></identAndStatusSection></pm>");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(printed(pm_row(pm.get(), "mem", 0x7FF, true)));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "mem\t(null)-(null)-(null)-(null)\t(null)-(null)\t(null)-(null)\t"
              "(null)-(null)-(null)\tT\t\n");
}

TEST(InventoryMain, SettingsStartAfreshOnEveryCall) {
    auto run = [](std::vector<std::string> args) {
        args.insert(args.begin(), "pellux-inventory");
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        testing::internal::CaptureStdout();
        int status = inventory_main(static_cast<int>(args.size()), argv.data());
        return std::to_string(status) + ":" + testing::internal::GetCapturedStdout();
    };
    EXPECT_EQ(run({"-f", "-H", "-c", "-i", "-T", "nonexistent"}), "0:CODE\tDATE\tTITLE\t\n");
    EXPECT_EQ(run({"-H", "nonexistent"}), "0:FILENAME\t\n");
    EXPECT_EQ(run({"-f", "-H"}), "0:");
    EXPECT_EQ(run({"-H", "-D", "nonexistent"}), "0:FILENAME\t\n");
}
