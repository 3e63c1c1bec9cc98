// pellux-inventory on hostile inputs: each object ends the run normally, in bounded time and
// with no sanitizer report, with the outcome the object lister gives for it (an unparseable
// file gets no row and libxml2 says why; a readable one gets its row, cells whole and in
// UTF-8 whatever the file's encoding).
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

const Case cases[] = {
    {"Empty", writes("DMC-EMPTY.XML", ""), "", std::nullopt},
    {"BinaryGarbage", writes("DMC-GARBAGE.XML", garbage(64 * 1024)), "", std::nullopt},
    {"TruncatedXml", writes_first_half("DMC-TRUNCATED.XML", data_module("040", "Engine", "")), "",
     std::nullopt},
    {"BillionLaughs",
     [](const TempDir& d) {
         return write_named(d, "DMC-LAUGHS.XML",
                            data_module("040", "&lol9;", "", billion_laughs_prolog()));
     },
     "", std::nullopt},
    {"ExternalEntityNamingALocalFile", external_entity(""),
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
    // Listed as an object by its name, not walked; reading it fails.
    {"DirectoryNamedLikeAnObject", directory_named("DMC-DIR.XML", data_module("040", "Inside", "")),
     "", std::nullopt},
    // Not readable, so skipped without a word.
    {"DanglingSymbolicLinkNamedLikeAnObject", dangling_link("DMC-LINK.XML"), "", ""},
    // Never waited on: no writer will ever come.
    {"FifoNamedLikeAnObject", fifo_named("DMC-FIFO.XML"), "",
     "I/O error : DMC-FIFO.XML: not a regular file\n"},
};

class InventoryHostile : public HostileTest {};

TEST_P(InventoryHostile, EndsWithTheListersOutcome) {
    std::string operand = GetParam().setup(dir);
    run_case(PELLUX_INVENTORY_BIN, "pellux-inventory", {"-c", "-T", operand});
}

INSTANTIATE_TEST_SUITE_P(Files, InventoryHostile, ::testing::ValuesIn(cases), CaseName());

} // namespace
