// pellux-citations on hostile inputs: each file ends the run normally, in bounded time and
// with no sanitizer report, with the outcome the reference lister gives for it (an unreadable
// object lists nothing and libxml2 says why; a readable one lists its codes exactly).
#include "fuzz/hostile_check.hpp"
#include "fuzz/hostile_files.hpp"
#include "tests/support/cli_harness.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

using namespace pellux;
using namespace pellux::hostile;
using pellux::test::TempDir;

namespace {

// One output line in the form that -f gives, as the test passes -a and -f for every case.
std::string line(const std::string& source, const std::string& code) {
    return source + ": " + code + "\n";
}

// Each row gives a name, a setup that creates the input and returns the operand, the expected
// output, the expected error text or nullopt, and, for a list, true. In the external entity row
// the model part is empty ("DMC--A-"): the entity adds nothing to the code, and the reference
// after it is still listed.
const Case cases[] = {
    {"Empty", writes("DMC-EMPTY.XML", ""), "", std::nullopt},
    {"BinaryGarbage", writes("DMC-GARBAGE.XML", garbage(64 * 1024)), "", std::nullopt},
    {"TruncatedXml",
     writes_first_half("DMC-TRUNCATED.XML", data_module("040", "Engine", dm_ref("EX", "041"))), "",
     std::nullopt},
    {"BillionLaughs",
     [](const TempDir& d) {
         // The nested entity stands both in the title and inside a reference, so neither place may
         // expand it into a listed code.
         return write_named(
             d, "DMC-LAUGHS.XML",
             data_module("040", "&lol9;", old_dm_ref("&lol9;", "041"), billion_laughs_prolog()));
     },
     "", std::nullopt},
    {"ExternalEntityNamingALocalFile",
     external_entity(old_dm_ref("&secret;", "041") + dm_ref("EX", "042")),
     line("DMC-EXTERNAL.XML", "DMC--A-00-00-00-00A-041A-D") +
         line("DMC-EXTERNAL.XML", "DMC-EX-A-00-00-00-00A-042A-D"),
     ""},
    {"NestingDeeperThanLibxml2Allows",
     [](const TempDir& d) {
         // The reference stands before the nesting that makes the parse fail, yet nothing is
         // expected: an object that fails later must not leave codes already printed.
         return write_named(d, "DMC-DEEP.XML",
                            data_module("040", "Deep", dm_ref("EX", "041") + nesting(100000)));
     },
     "", std::nullopt},
    {"TenMegabyteAttribute",
     [](const TempDir& d) {
         // 10 << 20 is 10485760 characters, above the 10000000 that libxml2 allows for one value
         // by default, so the object is unreadable.
         return write_named(d, "DMC-HUGE.XML",
                            data_module("040", "Huge", dm_ref(std::string(10 << 20, 'X'), "041")));
     },
     "", std::nullopt},
    {"NineMegabyteAttributeComesOutWhole",
     [](const TempDir& d) {
         // The counterpart below the limit: the value must be neither refused nor cut short. The
         // expected line has <BIG> where the long model code belongs.
         return write_named(d, "DMC-LONG.XML",
                            data_module("040", "Long", dm_ref(big_model(), "041")));
     },
     line("DMC-LONG.XML", "DMC-<BIG>-A-00-00-00-00A-041A-D"), ""},
    {"Utf16",
     [](const TempDir& d) {
         // The declaration names the encoding the bytes are really in, and the accented letter
         // must arrive in the listed code.
         return write_named(
             d, "DMC-UTF16.XML",
             utf16le(data_module("016", "V\u00e9rification \u2713", dm_ref("\u00c9X", "088"),
                                 "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n")));
     },
     line("DMC-UTF16.XML", "DMC-\u00c9X-A-00-00-00-00A-088A-D"), ""},
    {"Latin1",
     [](const TempDir& d) {
         // The single byte C9 is the letter U+00C9 in ISO-8859-1, so the output must hold the
         // converted letter and not the raw byte.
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
     directory_named("DMC-DIR.XML", data_module("040", "Inside", dm_ref("EX", "041"))), "",
     std::nullopt},
    {"DanglingSymbolicLinkNamedLikeAnObject", dangling_link("DMC-LINK.XML"), "", std::nullopt},
    // Never waited on: no writer will ever come.
    {"FifoNamedLikeAnObject", fifo_named("DMC-FIFO.XML"), "",
     "I/O error : DMC-FIFO.XML: not a regular file\n"},
    {"ListWithNulBytesAndVeryLongLines", hostile_list(),
     line("DMC-A.XML", "DMC-EX-A-00-00-00-00A-041A-D") +
         line("DMC-B.XML", "DMC-EX-A-00-00-00-00A-040A-D"),
     std::nullopt, true},
};

class CitationsHostile : public HostileTest {};

TEST_P(CitationsHostile, EndsWithTheListersOutcome) {
    const Case& c = GetParam();
    std::vector<std::string> args{"-a", "-f"};
    if (c.list)
        args.push_back("-l");
    // The setup has to run before the program, since it creates the file; what it returns is an
    // object, or the list when -l was added.
    args.push_back(c.setup(dir));
    run_case(PELLUX_CITATIONS_BIN, "pellux-citations", args);
}

// Every row of the table becomes a test of its own, so a new input needs only a new row.
INSTANTIATE_TEST_SUITE_P(Files, CitationsHostile, ::testing::ValuesIn(cases), CaseName());

} // namespace
