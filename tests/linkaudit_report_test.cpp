// The checker's report formats, --summary and --strict, run for real.
#include "tests/linkaudit_fixtures.hpp"

using namespace pellux::test;
using namespace pellux::test::la;

namespace {

// The XML files of the example CSDB, copied into `dir`, in name order: what `*.XML` gives.
std::vector<std::string> example_objects(const TempDir& dir) {
    dir.copy_from(PELLUX_EXAMPLES_DIR);
    std::vector<std::string> names;
    for (const std::string& name : dir.list()) {
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".XML") == 0)
            names.push_back(name);
    }
    return names;
}

std::vector<std::string> with(std::vector<std::string> options,
                              const std::vector<std::string>& operands) {
    options.push_back("--");
    options.insert(options.end(), operands.begin(), operands.end());
    return options;
}

const std::string payload = "WREN-A-95-00-00-00A-040A-D";

const char* const gnu_report =
    "DMC-WREN-A-00-00-00-00A-040A-D_002-00_EN-US.XML:84: error: invalid reference to data module "
    "WREN-A-95-00-00-00A-040A-D (no object of this code is registered)\n"
    "DMC-WREN-A-12-00-00-00A-200A-A_001-00_EN-US.XML:76: error: invalid reference to data module "
    "WREN-A-12-20-00-00A-200A-A (no object of this code is registered)\n"
    "DMC-WREN-A-24-10-00-00A-520A-A_001-00_EN-US.XML:74: error: invalid reference to data module "
    "WREN-A-24-00-00-00A-040A-D (language fr-FR is not registered, only de-DE, en-US)\n"
    "DMC-WREN-A-24-10-00-00A-720A-A_001-00_EN-US.XML:60: error: invalid reference to data module "
    "WREN-A-24-10-00-00A-520A-A (issue 003-00 is not registered, only 001-00)\n"
    "PMC-WREN-WRN01-00001-00_002-00_EN-US.XML:167: error: invalid reference to external pub "
    "UN UN 38.3 (no such publication in the external publications file)\n"
    "PMC-WREN-WRN01-00002-00_001-00_EN-US.XML:89: error: invalid reference to pub module "
    "WREN-WRN01-00003-00 (no object of this code is registered)\n";

const char* const json_report =
    R"({"type":"invalid-reference","file":"DMC-WREN-A-00-00-00-00A-040A-D_002-00_EN-US.XML","line":84,"kind":"data module","code":"WREN-A-95-00-00-00A-040A-D","issue":"001-00","language":"en-US","reason":"unknown-code","registered":[]}
{"type":"invalid-reference","file":"DMC-WREN-A-12-00-00-00A-200A-A_001-00_EN-US.XML","line":76,"kind":"data module","code":"WREN-A-12-20-00-00A-200A-A","issue":"001-00","language":"en-US","reason":"unknown-code","registered":[]}
{"type":"invalid-reference","file":"DMC-WREN-A-24-10-00-00A-520A-A_001-00_EN-US.XML","line":74,"kind":"data module","code":"WREN-A-24-00-00-00A-040A-D","issue":"001-00","language":"fr-FR","reason":"unregistered-language","registered":["de-DE","en-US"]}
{"type":"invalid-reference","file":"DMC-WREN-A-24-10-00-00A-720A-A_001-00_EN-US.XML","line":60,"kind":"data module","code":"WREN-A-24-10-00-00A-520A-A","issue":"003-00","language":"en-US","reason":"unregistered-issue","registered":["001-00"]}
{"type":"invalid-reference","file":"PMC-WREN-WRN01-00001-00_002-00_EN-US.XML","line":167,"kind":"external pub","code":"UN UN 38.3","issue":null,"language":null,"reason":"unknown-publication","registered":[]}
{"type":"invalid-reference","file":"PMC-WREN-WRN01-00002-00_001-00_EN-US.XML","line":89,"kind":"pub module","code":"WREN-WRN01-00003-00","issue":"001-00","language":"en-US","reason":"unknown-code","registered":[]}
{"type":"summary","objects_registered":17,"targets_checked":18,"references_checked":70,"invalid_references":6,"targets_with_invalid":6,"unreadable_files":0,"files_written":0}
)";

const char* const summary_line =
    "pellux-linkaudit: objects registered 17, targets checked 18, references checked 70, "
    "invalid references 6, targets holding them 6, files unreadable or not well-formed 0, "
    "files written 0\n";

} // namespace

// The example CSDB holds one invalid reference of each reason (an unknown data module and
// publication module, a missing issue beside a present one, a missing language, an
// unregistered external publication), checked with -e.
TEST(LinkauditReport, EachFormatOverTheExamples) {
    TempDir dir;
    std::vector<std::string> objects = example_objects(dir);
    std::string sarif = read_file(std::string(PELLUX_GOLDEN_DIR) + "/examples-e.sarif");
    struct Case {
        std::vector<std::string> options;
        std::string out;
        std::string err;
    } cases[] = {
        {{"-e", "--format=gnu"}, gnu_report, ""},
        {{"-e", "--format=gnu", "--summary"}, gnu_report, summary_line},
        // -l, -f and -q choose among the text forms only; -v adds nothing to json.
        {{"-e", "--format", "gnu", "-l", "-q"}, gnu_report, ""},
        {{"-e", "--format=json"}, json_report, ""},
        {{"-e", "--format=json", "--summary", "-v", "-l"}, json_report, ""},
        {{"-e", "--format=sarif"}, sarif, ""},
        {{"-e", "--format=text", "-l", "--summary"},
         payload + "\nWREN-A-12-20-00-00A-200A-A\nWREN-A-24-00-00-00A-040A-D\n"
                   "WREN-A-24-10-00-00A-520A-A\nUN UN 38.3\nWREN-WRN01-00003-00\n",
         summary_line},
    };
    for (const Case& c : cases)
        expect_run(dir, PELLUX_LINKAUDIT_BIN, with(c.options, objects), c.out, c.err, 0);
}

TEST(LinkauditReport, FormatNotKnownIsAUsageError) {
    TempDir dir;
    for (std::string format : {"xml", "", "GNU"}) {
        pellux::test::Run r = linkaudit(dir, {"--format=" + format, "DMC-A.XML"});
        EXPECT_EQ(r.status, 2) << format;
        EXPECT_EQ(r.err, "pellux-linkaudit: ERROR: Unknown format: " +
                             (format.empty() ? std::string("\"\"") : format) + "\n");
        EXPECT_EQ(r.out, "");
    }
}

// Every problem makes the status 1 after the whole run; unreadable files are named with the
// reason. Without --strict the same runs end with 0 and say nothing of the unreadable files.
TEST(LinkauditReport, StrictWithEachKindOfProblem) {
    TempDir dir;
    dir.write("DMC-A.XML", data_module(Module().info("040").content(dm_ref("041"))));
    dir.write("DMC-B.XML", data_module(Module().info("041")));
    dir.write("DMC-C.XML", data_module(Module().info("042").content(dm_ref("999"))));
    dir.write("DMC-BAD.XML", "<dmodule><content></dmodule>\n");
    std::string invalid = "pellux-linkaudit: ERROR: DMC-C.XML (Line 3): invalid reference to data "
                          "module " +
                          code("999") + ".\n";
    // libxml2's last word on the file.
    std::string bad = "pellux-linkaudit: ERROR: Could not read DMC-BAD.XML: Premature end of data "
                      "in tag dmodule line 1\n";
    std::string none =
        "pellux-linkaudit: ERROR: Could not read DMC-NONE.XML: No such file or directory\n";
    const RunCase cases[] = {
        {{"--strict", "DMC-A.XML", "DMC-B.XML"}, "", "", 0},
        {{"--strict", "DMC-C.XML", "DMC-A.XML", "DMC-B.XML"}, "", invalid, 1},
        {{"DMC-C.XML", "DMC-A.XML", "DMC-B.XML"}, "", invalid, 0},
        {{"--strict", "-l", "DMC-C.XML"}, code("999") + "\n", "", 1},
        {{"--strict", "-q", "DMC-C.XML"}, "", "", 1},
        {{"--strict", "--format=gnu", "DMC-C.XML"},
         "DMC-C.XML:3: error: invalid reference to data module " + code("999") +
             " (no object of this code is registered)\n",
         "",
         1},
        // An unreadable file is reported once, though it is both a source and a target.
        {{"--strict", "DMC-A.XML", "DMC-BAD.XML", "DMC-B.XML"}, "", bad, 1},
        {{"DMC-A.XML", "DMC-BAD.XML", "DMC-B.XML"}, "", "", 0},
        {{"--strict", "-t", "DMC-NONE.XML", "DMC-B.XML"}, "", none, 1},
        {{"--strict", "-s", "DMC-B.XML", "DMC-NONE.XML", "DMC-A.XML"}, "", none, 1},
        // A list that cannot be read is named as always, and counts.
        {{"--strict", "-L", "nolist"},
         "",
         "pellux-linkaudit: ERROR: Could not read list: nolist\n",
         1},
        {{"-L", "nolist"}, "", "pellux-linkaudit: ERROR: Could not read list: nolist\n", 0},
        // -F still ends the run at the first invalid reference, after the sources.
        {{"--strict", "-F", "DMC-C.XML", "DMC-BAD.XML"}, "", bad + invalid, 1},
        {{"--strict", "-d", "missing"},
         "",
         "pellux-linkaudit: ERROR: Directory missing does not exist.\n",
         2},
    };
    for (const RunCase& c : cases)
        expect_run(dir, PELLUX_LINKAUDIT_BIN, c.args, c.out, c.err, c.status);
}

TEST(LinkauditReport, SummaryFigures) {
    TempDir dir;
    dir.write("DMC-A.XML", data_module(Module().info("040").content(dm_ref("041") + dm_ref("999") +
                                                                    dm_ref("998"))));
    dir.write("DMC-B.XML", data_module(Module().info("041").content(dm_ref("040"))));
    dir.write("DMC-BAD.XML", "not xml\n");
    dir.write("COM-C.XML", "<comment/>\n"); // registers nothing, has nothing to check
    std::string figures = "pellux-linkaudit: objects registered 2, targets checked 3, references "
                          "checked 4, invalid references 2, targets holding them 1, files "
                          "unreadable or not well-formed 1, files written ";
    expect_run(dir, PELLUX_LINKAUDIT_BIN,
               {"-q", "--summary", "DMC-A.XML", "DMC-B.XML", "DMC-BAD.XML", "COM-C.XML"}, "",
               figures + "0\n", 0);
    expect_run(dir, PELLUX_LINKAUDIT_BIN,
               {"-q", "-u", "--summary", "DMC-A.XML", "DMC-B.XML", "DMC-BAD.XML", "COM-C.XML"}, "",
               figures + "3\n", 0);
    // -f stops at a target's first invalid reference: the rest is not checked.
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"-f", "--summary", "-t", "DMC-A.XML", "DMC-B.XML"},
               "DMC-A.XML\n",
               "pellux-linkaudit: objects registered 1, targets checked 1, references checked 2, "
               "invalid references 1, targets holding them 1, files unreadable or not "
               "well-formed 0, files written 0\n",
               0);
}
