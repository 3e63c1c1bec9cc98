// The checker's report formats, --summary and --strict, run for real.
#include "core/base/control_chars.hpp"
#include "core/run/json_output.hpp"
#include "linkaudit/formats.hpp"
#include "linkaudit/linkaudit.hpp"
#include "tests/linkaudit_fixtures.hpp"
#include "tests/support/in_process.hpp"

#include <unistd.h>

#include <filesystem>

using namespace pellux::test;
using namespace pellux::test::la;
using pellux::Json;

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
    "WREN-A-95-00-00-00A-040A-D (no object of this code is registered) [unknown-code]\n"
    "DMC-WREN-A-12-00-00-00A-200A-A_001-00_EN-US.XML:76: error: invalid reference to data module "
    "WREN-A-12-20-00-00A-200A-A (no object of this code is registered) [unknown-code]\n"
    "DMC-WREN-A-24-10-00-00A-520A-A_001-00_EN-US.XML:74: error: invalid reference to data module "
    "WREN-A-24-00-00-00A-040A-D (language fr-FR is not registered, only de-DE, en-US) "
    "[unregistered-language]\n"
    "DMC-WREN-A-24-10-00-00A-720A-A_001-00_EN-US.XML:60: error: invalid reference to data module "
    "WREN-A-24-10-00-00A-520A-A (issue 003-00 is not registered, only 001-00) "
    "[unregistered-issue]\n"
    "PMC-WREN-WRN01-00001-00_002-00_EN-US.XML:167: error: invalid reference to external pub "
    "UN UN 38.3 (no such publication in the external publications file) [unknown-publication]\n"
    "PMC-WREN-WRN01-00002-00_001-00_EN-US.XML:89: error: invalid reference to pub module "
    "WREN-WRN01-00003-00 (no object of this code is registered) [unknown-code]\n";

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
    // The log names the working directory, the base of its relative locations.
    std::string sarif = read_file(std::string(PELLUX_GOLDEN_DIR) + "/examples-e.sarif");
    const std::string base = "@WORKING_DIRECTORY@";
    sarif.replace(sarif.find(base), base.size(),
                  pellux::linkaudit::file_uri(std::filesystem::canonical(dir.path()).string()) +
                      "/");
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
    // A link to itself: the name cannot be looked up.
    ASSERT_EQ(symlink("DMC-LOOP.XML", (dir / "DMC-LOOP.XML").c_str()), 0);
    const RunCase cases[] = {
        {{"--strict", "DMC-A.XML", "DMC-B.XML"}, "", "", 0},
        {{"--strict", "DMC-C.XML", "DMC-A.XML", "DMC-B.XML"}, "", invalid, 1},
        {{"DMC-C.XML", "DMC-A.XML", "DMC-B.XML"}, "", invalid, 0},
        {{"--strict", "-l", "DMC-C.XML"}, code("999") + "\n", "", 1},
        {{"--strict", "-q", "DMC-C.XML"}, "", "", 1},
        {{"--strict", "--format=gnu", "DMC-C.XML"},
         "DMC-C.XML:3: error: invalid reference to data module " + code("999") +
             " (no object of this code is registered) [unknown-code]\n",
         "",
         1},
        // An unreadable file is reported once, though it is both a source and a target.
        {{"--strict", "DMC-A.XML", "DMC-BAD.XML", "DMC-B.XML"}, "", bad, 1},
        {{"DMC-A.XML", "DMC-BAD.XML", "DMC-B.XML"}, "", "", 0},
        {{"--strict", "-t", "DMC-NONE.XML", "DMC-B.XML"}, "", none, 1},
        // A target that is not read under its name says why, in the system's words.
        {{"--strict", "-t", "DMC-B.XML/DMC-X.XML", "DMC-B.XML"},
         "",
         "pellux-linkaudit: ERROR: Could not read DMC-B.XML/DMC-X.XML: Not a directory\n",
         1},
        {{"--strict", "-t", "DMC-LOOP.XML", "DMC-B.XML"},
         "",
         "pellux-linkaudit: ERROR: Could not read DMC-LOOP.XML: Too many levels of symbolic "
         "links\n",
         1},
        {{"--strict", "-s", "DMC-B.XML", "DMC-NONE.XML", "DMC-A.XML"}, "", none, 1},
        // A list that cannot be read is named as always, and counts.
        {{"--strict", "-L", "nolist"},
         "",
         "pellux-linkaudit: ERROR: Could not read list: nolist\n"
         "pellux-linkaudit: ERROR: No object was read.\n",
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

// Under --strict a run fails closed: one that read no object at all is a problem, and every
// unreadable file is named, in json as a record and in sarif as a notification of its own.
// Without --strict the same runs end as before.
TEST(LinkauditReport, StrictFailsClosedInEachFormat) {
    TempDir dir;
    dir.write("DMC-B.XML", data_module(Module().info("041")));
    dir.write("empty.txt", "");
    const std::string nothing = "pellux-linkaudit: ERROR: No object was read.\n";
    const std::string none =
        "pellux-linkaudit: ERROR: Could not read DMC-NONE.XML: No such file or directory\n";
    const std::string zero_summary =
        R"({"type":"summary","objects_registered":0,"targets_checked":0,"references_checked":0,)"
        R"("invalid_references":0,"targets_with_invalid":0,"unreadable_files":0,"files_written":0})"
        "\n";
    const RunCase cases[] = {
        {{"--strict"}, "", nothing, 1},
        {{}, "", "", 0},
        {{"--strict", "-L", "empty.txt"}, "", nothing, 1},
        {{"-L", "empty.txt"}, "", "", 0},
        {{"--strict", "-d", "."}, "", "", 0},
        {{"--strict", "--format=json"}, zero_summary, nothing, 1},
        {{"--strict", "--format=gnu", "DMC-NONE.XML"}, "", none + nothing, 1},
        {{"--strict", "--format=json", "DMC-NONE.XML", "DMC-B.XML"},
         R"({"type":"unreadable-file","file":"DMC-NONE.XML","reason":"No such file or directory"})"
         "\n"
         R"({"type":"summary","objects_registered":1,"targets_checked":1,"references_checked":0,)"
         R"("invalid_references":0,"targets_with_invalid":0,"unreadable_files":1,"files_written":0})"
         "\n",
         none,
         1},
        {{"--format=json", "DMC-NONE.XML", "DMC-B.XML"},
         R"({"type":"summary","objects_registered":1,"targets_checked":1,"references_checked":0,)"
         R"("invalid_references":0,"targets_with_invalid":0,"unreadable_files":1,"files_written":0})"
         "\n",
         "",
         0},
    };
    for (const RunCase& c : cases)
        expect_run(dir, PELLUX_LINKAUDIT_BIN, c.args, c.out, c.err, c.status);
    // An empty list on standard input.
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"--strict", "-L"}, "", nothing, 1, "");

    // sarif: the invocation tells whether the run succeeded and names each unreadable file.
    pellux::test::Run r =
        linkaudit(dir, {"--strict", "--format=sarif", "DMC-NONE.XML", "DMC-B.XML"});
    EXPECT_EQ(r.status, 1);
    Json invocation = Json::parse(r.out)["runs"][0]["invocations"][0];
    EXPECT_EQ(invocation["executionSuccessful"], false);
    ASSERT_EQ(invocation["toolExecutionNotifications"].size(), 1u) << r.out;
    const Json& notification = invocation["toolExecutionNotifications"][0];
    EXPECT_EQ(notification["message"]["text"],
              "Could not read DMC-NONE.XML: No such file or directory");
    EXPECT_EQ(notification["locations"][0]["physicalLocation"]["artifactLocation"]["uri"],
              "DMC-NONE.XML");
    r = linkaudit(dir, {"--strict", "--format=sarif"});
    EXPECT_EQ(r.status, 1);
    invocation = Json::parse(r.out)["runs"][0]["invocations"][0];
    EXPECT_EQ(invocation["toolExecutionNotifications"][0]["message"]["text"],
              "No object was read.");
    r = linkaudit(dir, {"--strict", "--format=sarif", "DMC-B.XML"});
    EXPECT_EQ(r.status, 0);
    invocation = Json::parse(r.out)["runs"][0]["invocations"][0];
    EXPECT_EQ(invocation["executionSuccessful"], true);
    EXPECT_TRUE(invocation["toolExecutionNotifications"].empty());
    r = linkaudit(dir, {"--format=sarif", "DMC-NONE.XML"});
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(Json::parse(r.out)["runs"][0].contains("invocations"));
}

// References whose code matches an --exclude pattern (or a line of an --exclude-from file)
// are not checked, and the figures count them.
TEST(LinkauditReport, ExcludedReferences) {
    TempDir dir;
    dir.write("DMC-A.XML", data_module(Module().info("040").content(
                               dm_ref("041") + dm_ref("998") + dm_ref("999") + pm_ref("00009"))));
    dir.write("DMC-B.XML", data_module(Module().info("041")));
    dir.write("patterns", "# codes outside the CSDB\n\n  *-998A-D  \n\t# and\n*-999A-?\r\n");
    auto error = [](const std::string& code) {
        return "pellux-linkaudit: ERROR: DMC-A.XML (Line 3): invalid reference to " + code + ".\n";
    };
    const std::string dm998 = error("data module " + code("998"));
    const std::string dm999 = error("data module " + code("999"));
    const std::string pm = error("pub module EX-K0378-00009-00");
    auto figures = [](int checked, int invalid, int excluded) {
        return "pellux-linkaudit: objects registered 2, targets checked 2, references checked " +
               std::to_string(checked) + ", invalid references " + std::to_string(invalid) +
               ", targets holding them 1, files unreadable or not well-formed 0, files written "
               "0, references excluded " +
               std::to_string(excluded) + "\n";
    };
    const RunCase cases[] = {
        {{"DMC-A.XML", "DMC-B.XML"}, "", dm998 + dm999 + pm, 0},
        {{"--exclude", "*-998A-D", "DMC-A.XML", "DMC-B.XML"}, "", dm999 + pm, 0},
        // A pattern matches the code as the reports print it, whole.
        {{"--exclude", "998A", "--exclude=EX-K0378-00009-00", "DMC-A.XML", "DMC-B.XML"},
         "",
         dm998 + dm999,
         0},
        {{"--exclude-from", "patterns", "DMC-A.XML", "DMC-B.XML"}, "", pm, 0},
        {{"--exclude-from", "patterns", "--exclude", "EX-*", "--strict", "DMC-A.XML", "DMC-B.XML"},
         "",
         "",
         0},
        {{"-q", "--summary", "--exclude", "*-99?A-D", "DMC-A.XML", "DMC-B.XML"},
         "",
         figures(2, 1, 2),
         0},
        {{"-q", "--summary", "--exclude", "nothing", "DMC-A.XML", "DMC-B.XML"},
         "",
         figures(4, 3, 0),
         0},
        {{"--exclude-from", "missing", "DMC-A.XML"},
         "",
         "pellux-linkaudit: ERROR: Could not read missing: No such file or directory\n",
         2},
    };
    for (const RunCase& c : cases)
        expect_run(dir, PELLUX_LINKAUDIT_BIN, c.args, c.out, c.err, c.status);
    // Recorded and read targets (update mode) leave out the same references.
    for (std::vector<std::string> mode : {std::vector<std::string>{}, {"-u"}, {"-j", "1"}}) {
        mode.insert(mode.end(), {"--format=json", "--exclude=*-99?A-D", "DMC-A.XML", "DMC-B.XML"});
        pellux::test::Run r = linkaudit(dir, mode);
        Json summary = Json::parse(r.out.substr(r.out.rfind('{')));
        EXPECT_EQ(summary["references_excluded"], 2) << r.out;
        EXPECT_EQ(summary["invalid_references"], 1) << r.out;
    }
}

namespace {

// Targets whose names and codes would forge report lines: a name with line ends and a
// terminal escape, a code whose attribute holds character references to line ends.
std::vector<std::string> hostile_targets(const TempDir& dir) {
    const std::string forged = "&#10;FAKE.XML:1: error: forged finding&#10;";
    std::vector<std::string> names = {"DMC-A.XML", "DMC-B\nFAKE.XML:2: error: forged\n.XML",
                                      "DMC-\x1b[2J\x1b]0;title\x07.XML", "DMC-D\r.XML"};
    for (size_t i = 0; i < names.size(); ++i)
        dir.write(names[i], data_module(Module()
                                            .info(std::to_string(100 + i))
                                            .content(dm_ref("999", "", "", "EX" + forged))));
    return names;
}

// Whether every line of `report` begins with one of `names` as `shown` shows it.
void expect_lines_of(const std::string& report, const std::vector<std::string>& names,
                     const std::string& before, size_t lines,
                     const std::vector<std::string>& after = {":", " (Line"}) {
    size_t count = 0;
    for (size_t at = 0; at < report.size(); ++count) {
        size_t end = report.find('\n', at);
        std::string line = report.substr(at, end - at);
        bool real = false;
        for (const std::string& name : names) {
            for (const std::string& then : after)
                real =
                    real || line.rfind(before + pellux::escape_control_chars(name) + then, 0) == 0;
        }
        EXPECT_TRUE(real) << line;
        EXPECT_EQ(line.find_first_of("\r\x1b\x07"), std::string::npos) << line;
        at = end == std::string::npos ? report.size() : end + 1;
    }
    EXPECT_EQ(count, lines) << report;
}

} // namespace

// No name or code can forge a line: in gnu lines, and in text on a terminal, every line is one
// finding of a real target, with the control characters escaped.
TEST(LinkauditReport, NamesAndCodesCannotForgeLines) {
    TempDir dir;
    std::vector<std::string> names = hostile_targets(dir);
    pellux::test::Run r = linkaudit(dir, with({"--format=gnu"}, names));
    EXPECT_EQ(r.status, 0) << r.err;
    expect_lines_of(r.out, names, "", names.size());
    EXPECT_NE(r.out.find("EX\\nFAKE.XML:1: error: forged finding\\n-A-00"), std::string::npos)
        << r.out;
    r = linkaudit(dir, with({"--format=github"}, names));
    std::vector<std::string> github_names;
    for (const std::string& name : names) {
        std::string escaped;
        for (char c : name)
            escaped += c == '\n' ? "%0A" : c == '\r' ? "%0D" : c == ':' ? "%3A" : std::string(1, c);
        github_names.push_back(escaped);
    }
    expect_lines_of(r.out, github_names, "::error file=", names.size(), {",line="});

    // On a terminal the text form escapes them too (standard error here).
    pellux::test::PseudoTerminal pty;
    std::vector<std::string> args = with({"--no-progress"}, names);
    EXPECT_EQ(pellux::test::run_in_process(pellux::linkaudit::linkaudit_main, "pellux-linkaudit",
                                           dir.path(), args, pty.terminal),
              0);
    std::string err = pellux::test::drain(pty.reader);
    expect_lines_of(err, names, "pellux-linkaudit: ERROR: ", names.size());
    // Elsewhere the text form stays as it was.
    r = linkaudit(dir, with({"-f"}, names));
    std::string listed;
    for (const std::string& name : names)
        listed += name + "\n";
    EXPECT_EQ(r.out, listed);
}

// --targets-from checks the objects of a list against the sources the run has otherwise:
// names that are no CSDB object are skipped and counted, a listed object that cannot be read
// is a problem under --strict; the findings are those of the whole run for those files.
TEST(LinkauditReport, TargetsFromAList) {
    TempDir dir;
    dir.write("DMC-A.XML", data_module(Module().info("040").content(dm_ref("041"))));
    dir.write("DMC-B.XML", data_module(Module().info("041").content(dm_ref("040"))));
    dir.write("DMC-C.XML", data_module(Module().info("042").content(dm_ref("999"))));
    dir.write("changed.txt", "DMC-C.XML\nREADME.md\n");
    const std::string invalid_c = "./DMC-C.XML:3: error: invalid reference to data module " +
                                  code("999") + " (no object of this code is registered) " +
                                  "[unknown-code]\n";
    const std::string figures = "pellux-linkaudit: objects registered 3, targets checked 1, "
                                "references checked 1, invalid references ";
    const RunCase cases[] = {
        {{"--summary", "-d", ".", "--targets-from", "-"},
         "",
         figures + "0, targets holding them 0, files unreadable or not well-formed 0, files "
                   "written 0, targets skipped 1\n",
         0},
        {{"--format=gnu", "--strict", "-d", ".", "--targets-from", "changed.txt"}, "", "", 1},
        {{"--strict", "--targets-from", "none.txt", "-d", "."},
         "",
         "pellux-linkaudit: ERROR: Could not read list: none.txt\n",
         1},
    };
    expect_run(dir, PELLUX_LINKAUDIT_BIN, cases[0].args, cases[0].out, cases[0].err,
               cases[0].status, "README.md\nDMC-A.XML\n");
    // The same findings for the listed files as the whole run gives.
    pellux::test::Run whole = linkaudit(dir, {"--format=gnu", "-d", "."});
    EXPECT_EQ(whole.out, invalid_c);
    // The listed name as the list gives it.
    expect_run(dir, PELLUX_LINKAUDIT_BIN, cases[1].args, invalid_c.substr(2), "", 1);
    expect_run(dir, PELLUX_LINKAUDIT_BIN, cases[2].args, cases[2].out, cases[2].err,
               cases[2].status);
    // A listed object that is gone is named under --strict.
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"--strict", "-d", ".", "--targets-from", "-"}, "",
               "pellux-linkaudit: ERROR: Could not read DMC-GONE.XML: No such file or directory\n",
               1, "DMC-GONE.XML\nDMC-A.XML\n");
}
