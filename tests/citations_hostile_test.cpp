// pellux-citations on hostile inputs: each file ends the run normally, in bounded time and
// with no sanitizer report, with the outcome the reference lister gives for it (an unreadable
// object lists nothing and libxml2 says why; a readable one lists its codes exactly).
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
    bool list = false;              // the operand is a list (-l)
};

std::string line(const std::string& source, const std::string& code) {
    return source + ": " + code + "\n";
}

const Case cases[] = {
    {"Empty", [](const TempDir& d) { return write_named(d, "DMC-EMPTY.XML", ""); }, "",
     std::nullopt},
    {"BinaryGarbage",
     [](const TempDir& d) { return write_named(d, "DMC-GARBAGE.XML", garbage(64 * 1024)); }, "",
     std::nullopt},
    {"TruncatedXml",
     [](const TempDir& d) {
         std::string whole = data_module("040", "Engine", dm_ref("EX", "041"));
         return write_named(d, "DMC-TRUNCATED.XML", whole.substr(0, whole.size() / 2));
     },
     "", std::nullopt},
    {"BillionLaughs",
     [](const TempDir& d) {
         return write_named(
             d, "DMC-LAUGHS.XML",
             data_module("040", "&lol9;", old_dm_ref("&lol9;", "041"), billion_laughs_prolog()));
     },
     "", std::nullopt},
    {"ExternalEntityNamingALocalFile",
     [](const TempDir& d) {
         d.write("secret.txt", secret);
         return write_named(
             d, "DMC-EXTERNAL.XML",
             data_module("040", "Title &secret;",
                         old_dm_ref("&secret;", "041") + dm_ref("EX", "042"),
                         "<!DOCTYPE dmodule [<!ENTITY secret SYSTEM \"secret.txt\">]>\n"));
     },
     line("DMC-EXTERNAL.XML", "DMC--A-00-00-00-00A-041A-D") +
         line("DMC-EXTERNAL.XML", "DMC-EX-A-00-00-00-00A-042A-D"),
     ""},
    {"NestingDeeperThanLibxml2Allows",
     [](const TempDir& d) {
         return write_named(d, "DMC-DEEP.XML",
                            data_module("040", "Deep", dm_ref("EX", "041") + nesting(100000)));
     },
     "", std::nullopt},
    {"TenMegabyteAttribute",
     [](const TempDir& d) {
         return write_named(d, "DMC-HUGE.XML",
                            data_module("040", "Huge", dm_ref(std::string(10 << 20, 'X'), "041")));
     },
     "", std::nullopt},
    {"NineMegabyteAttributeComesOutWhole",
     [](const TempDir& d) {
         return write_named(d, "DMC-LONG.XML",
                            data_module("040", "Long", dm_ref(big_model(), "041")));
     },
     line("DMC-LONG.XML", "DMC-<BIG>-A-00-00-00-00A-041A-D"), ""},
    {"Utf16",
     [](const TempDir& d) {
         return write_named(
             d, "DMC-UTF16.XML",
             utf16le(data_module("016", "V\u00e9rification \u2713", dm_ref("\u00c9X", "088"),
                                 "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n")));
     },
     line("DMC-UTF16.XML", "DMC-\u00c9X-A-00-00-00-00A-088A-D"), ""},
    {"Latin1",
     [](const TempDir& d) {
         return write_named(d, "DMC-LATIN1.XML",
                            data_module("088", "Contr\xF4le", dm_ref("\xC9X", "016"),
                                        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"));
     },
     line("DMC-LATIN1.XML", "DMC-\u00c9X-A-00-00-00-00A-016A-D"), ""},
    {"CrLfLineEnds",
     [](const TempDir& d) {
         // A line end inside an attribute value is normalized to a space, as XML says.
         return write_named(d, "DMC-CRLF.XML",
                            data_module("013", "Two\r\nlines", dm_ref("E\r\nX", "016"),
                                        "<?xml version=\"1.0\"?>\r\n", "EX", "\r\n"));
     },
     line("DMC-CRLF.XML", "DMC-E X-A-00-00-00-00A-016A-D"), ""},
    {"DirectoryNamedLikeAnObject",
     [](const TempDir& d) {
         d.write("DMC-DIR.XML/DMC-INSIDE.XML", data_module("040", "Inside", dm_ref("EX", "041")));
         return std::string("DMC-DIR.XML");
     },
     "", std::nullopt},
    {"DanglingSymbolicLinkNamedLikeAnObject",
     [](const TempDir& d) {
         EXPECT_EQ(symlink("DMC-GONE.XML", (d / "DMC-LINK.XML").c_str()), 0);
         return std::string("DMC-LINK.XML");
     },
     "", std::nullopt},
    {"ListWithNulBytesAndVeryLongLines",
     [](const TempDir& d) {
         d.write("DMC-A.XML", data_module("040", "A", dm_ref("EX", "041")));
         d.write("DMC-B.XML", data_module("041", "B", dm_ref("EX", "040")));
         // A name ends at a NUL byte; a 100,000-byte name and an empty one name no file.
         return write_named(d, "list.txt",
                            std::string("DMC-A.XML\0ignored\n", 18) + std::string(100000, 'A') +
                                ".XML\n" + std::string("\0\n", 2) + "DMC-B.XML\r\n");
     },
     line("DMC-A.XML", "DMC-EX-A-00-00-00-00A-041A-D") +
         line("DMC-B.XML", "DMC-EX-A-00-00-00-00A-040A-D"),
     std::nullopt, true},
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class CitationsHostile : public ::testing::TestWithParam<Case> {};

TEST_P(CitationsHostile, EndsWithTheListersOutcome) {
    const Case& c = GetParam();
    TempDir dir;
    std::string operand = c.setup(dir);
    test::Command command{PELLUX_CITATIONS_BIN, {"-a", "-f"}, dir.path(), "", ""};
    if (c.list)
        command.args.push_back("-l");
    command.args.push_back(operand);
    Measured m = run_measured(command);
    expect_bounded(std::string("pellux-citations ") + c.name, command, m);
    expect_outcome(m, c.out, c.err);
}

INSTANTIATE_TEST_SUITE_P(Files, CitationsHostile, ::testing::ValuesIn(cases), CaseName());

} // namespace
