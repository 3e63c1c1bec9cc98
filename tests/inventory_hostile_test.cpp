// pellux-inventory on hostile inputs: each object ends the run normally, in bounded time and
// with no sanitizer report, with the outcome the object lister gives for it (an unparseable
// file gets no row and libxml2 says why; a readable one gets its row, cells whole and in
// UTF-8 whatever the file's encoding).
#include "fuzz/hostile_check.hpp"
#include "fuzz/hostile_files.hpp"
#include "tests/support/cli_harness.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <optional>

using namespace pellux;
using namespace pellux::hostile;
using pellux::test::TempDir;

namespace {

struct Case {
    const char* name;
    // Writes the files and returns the operand.
    std::function<std::string(const TempDir&)> setup;
    std::string out;                // standard output whole; "<BIG>" stands for big_model()
    std::optional<std::string> err; // standard error whole; nullopt: libxml2's diagnostics
};

const Case cases[] = {
    {"Empty", [](const TempDir& d) { return write_named(d, "DMC-EMPTY.XML", ""); }, "",
     std::nullopt},
    {"BinaryGarbage",
     [](const TempDir& d) { return write_named(d, "DMC-GARBAGE.XML", garbage(64 * 1024)); }, "",
     std::nullopt},
    {"TruncatedXml",
     [](const TempDir& d) {
         std::string whole = data_module("040", "Engine", "");
         return write_named(d, "DMC-TRUNCATED.XML", whole.substr(0, whole.size() / 2));
     },
     "", std::nullopt},
    {"BillionLaughs",
     [](const TempDir& d) {
         return write_named(d, "DMC-LAUGHS.XML",
                            data_module("040", "&lol9;", "", billion_laughs_prolog()));
     },
     "", std::nullopt},
    {"ExternalEntityNamingALocalFile",
     [](const TempDir& d) {
         d.write("secret.txt", secret);
         return write_named(
             d, "DMC-EXTERNAL.XML",
             data_module("040", "Title &secret;", "",
                         "<!DOCTYPE dmodule [<!ENTITY secret SYSTEM \"secret.txt\">]>\n"));
     },
     "DMC-EXTERNAL.XML\tEX-A-00-00-00-00A-040A-D\tTitle \t\n", ""},
    {"NestingDeeperThanLibxml2Allows",
     [](const TempDir& d) {
         return write_named(d, "DMC-DEEP.XML", data_module("040", "Deep", nesting(100000)));
     },
     "", std::nullopt},
    {"TenMegabyteAttribute",
     [](const TempDir& d) {
         return write_named(d, "DMC-HUGE.XML",
                            data_module("040", "Huge", "", "", std::string(10 << 20, 'X')));
     },
     "", std::nullopt},
    {"NineMegabyteAttributeComesOutWhole",
     [](const TempDir& d) {
         return write_named(d, "DMC-LONG.XML", data_module("040", "Long", "", "", big_model()));
     },
     "DMC-LONG.XML\t<BIG>-A-00-00-00-00A-040A-D\tLong\t\n", ""},
    {"Utf16",
     [](const TempDir& d) {
         return write_named(
             d, "DMC-UTF16.XML",
             utf16le(data_module("016", "V\u00e9rification \u2713", "",
                                 "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n", "\u00c9X")));
     },
     "DMC-UTF16.XML\t\u00c9X-A-00-00-00-00A-016A-D\tV\u00e9rification \u2713\t\n", ""},
    {"Latin1",
     [](const TempDir& d) {
         return write_named(d, "DMC-LATIN1.XML",
                            data_module("088", "Contr\xF4le", "",
                                        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n",
                                        "\xC9X"));
     },
     "DMC-LATIN1.XML\t\u00c9X-A-00-00-00-00A-088A-D\tContr\u00f4le\t\n", ""},
    {"CrLfLineEnds",
     [](const TempDir& d) {
         // The parser makes CR LF one line feed, which the title cell prints as a space.
         return write_named(
             d, "DMC-CRLF.XML",
             data_module("013", "Two\r\nlines", "", "<?xml version=\"1.0\"?>\r\n", "EX", "\r\n"));
     },
     "DMC-CRLF.XML\tEX-A-00-00-00-00A-013A-D\tTwo lines\t\n", ""},
    {"DirectoryNamedLikeAnObject",
     [](const TempDir& d) {
         // Listed as an object by its name, not walked; reading it fails.
         d.write("DMC-DIR.XML/DMC-INSIDE.XML", data_module("040", "Inside", ""));
         return std::string("DMC-DIR.XML");
     },
     "", std::nullopt},
    {"DanglingSymbolicLinkNamedLikeAnObject",
     [](const TempDir& d) {
         // Not readable, so skipped without a word.
         EXPECT_EQ(symlink("DMC-GONE.XML", (d / "DMC-LINK.XML").c_str()), 0);
         return std::string("DMC-LINK.XML");
     },
     "", ""},
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class InventoryHostile : public ::testing::TestWithParam<Case> {};

TEST_P(InventoryHostile, EndsWithTheListersOutcome) {
    const Case& c = GetParam();
    TempDir dir;
    std::string operand = c.setup(dir);
    test::Command command{PELLUX_INVENTORY_BIN, {"-c", "-T", operand}, dir.path(), "", ""};
    Measured m = run_measured(command);
    expect_bounded(std::string("pellux-inventory ") + c.name, command, m);
    expect_outcome(m, c.out, c.err);
}

INSTANTIATE_TEST_SUITE_P(Files, InventoryHostile, ::testing::ValuesIn(cases), CaseName());

} // namespace
