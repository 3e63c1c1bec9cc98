/*
 * Checks, through tables and a temporary file, which names count as CSDB objects, how a line of a
 * list is cut down to its name, and how a whole list is read. The list reader hands each name to a
 * callback in file order and tells by its return value whether the list could be read.
 */
#include "core/csdb/objects.hpp"
#include "tests/support/cli_harness.hpp"

#include <gtest/gtest.h>

#include <cstdio>

using namespace pellux;

// The capital prefix must start the last path component, so DMC-dir/file.XML fails, while the
// extension matches in either case, so DMC-X.XmL passes.
TEST(IsCsdbObject, Table) {
    struct Case {
        const char* name;
        bool expected;
    } cases[] = {
        {"DMC-EX-A-00-00-00-00A-040A-D_001-00_EN-US.XML", true},
        {"DMC-EX-A-00-00-00-00A-040A-D_001-00_EN-US.xml", true},
        {"DMC-X.XmL", true},
        {"dmc-EX-A_001-00_EN-US.XML", false},
        {"DDN-EX-12345-2026-00001.XML", true},
        {"SME-X.XML", true},
        {"ICN-EX-001.XML", false},
        {"DMC-X.XML.bak", false},
        {"DMC-", false},
        {"DM", false},
        {"", false},
        {"some/dir/PMC-EX-K-00001-00_001-00_EN-US.XML", true},
        {"DMC-dir/file.XML", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_csdb_object(c.name), c.expected) << c.name;
}

// A tab, a line end or a NUL ends the name, but a leading tab stays and a line holding only its
// line end comes back whole. The NUL case gives its length, 15, because a plain literal would stop
// at the NUL.
TEST(ListLineName, Table) {
    struct Case {
        std::string line;
        std::string name;
    } cases[] = {
        {"DMC-A.XML\n", "DMC-A.XML"},
        {"DMC-A.XML\tThe title\r\n", "DMC-A.XML"},
        {"DMC-A.XML\r\n", "DMC-A.XML"},
        {"DMC-A.XML", "DMC-A.XML"},
        {"\tDMC-A.XML\tx\n", "\tDMC-A.XML"},
        {"\n", "\n"},
        {"\r\n", "\r\n"},
        {"name with spaces.XML\n", "name with spaces.XML"},
        {std::string("DMC-A\0junk.XML\n", 15), "DMC-A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list_line_name(c.line), c.name) << c.line;
}

TEST(ReadList, ReadsEveryLineWholeInOrder) {
    pellux::test::TempDir dir;
    std::string long_name(5000, 'x');
    // The empty line must arrive as "\n" rather than be skipped, and the last name counts although
    // no line end follows it.
    dir.write("list", "DMC-A.XML\tTitle\r\n" + long_name + "\n\nDMC-B.XML");
    std::vector<std::string> names;
    EXPECT_TRUE(
        read_list_file((dir / "list").c_str(), [&](const std::string& n) { names.push_back(n); }));
    EXPECT_EQ(names, (std::vector<std::string>{"DMC-A.XML", long_name, "\n", "DMC-B.XML"}));
}

TEST(ReadList, MissingListReadsNothingAndSaysSo) {
    testing::internal::CaptureStderr();
    bool called = false;
    EXPECT_FALSE(read_list_file("/nonexistent/list", [&](const std::string&) { called = true; }));
    EXPECT_FALSE(called);
    // The tools print the message in the list's place in the run.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
