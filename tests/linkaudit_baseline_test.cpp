// The baseline of known invalid references, run for real: written, read, and a finding's
// fingerprint kept across what a CSDB sees every day.
#include "core/run/json_output.hpp"
#include "tests/linkaudit_fixtures.hpp"

using namespace pellux::test;
using namespace pellux::test::la;
using pellux::Json;

namespace {

// A module that cites `refs` (info codes, each a dmRef), with `above` before its content.
std::string citing(const std::vector<std::string>& refs, const std::string& issue_number = "001",
                   const std::string& above = "") {
    std::string content;
    for (const std::string& ref : refs)
        content += dm_ref(ref);
    std::string module =
        data_module(Module().info("040").issue_number(issue_number).content(content));
    return above.empty() ? module : module.replace(module.find("<dmodule>"), 0, above);
}

std::string baseline_summary(int invalid, int known, int fixed) {
    return "pellux-linkaudit: objects registered 2, targets checked 2, references checked 5, "
           "invalid references " +
           std::to_string(invalid) + ", targets holding them " + (invalid > 0 ? "1" : "0") +
           ", files unreadable or not well-formed 0, files written 0, known from the baseline " +
           std::to_string(known) + ", fixed since the baseline " + std::to_string(fixed) + "\n";
}

std::string error(const std::string& file, int line, const std::string& info) {
    return "pellux-linkaudit: ERROR: " + file + " (Line " + std::to_string(line) +
           "): invalid reference to data module " + code(info) + ".\n";
}

} // namespace

TEST(LinkauditBaseline, RoundTripAndWhatItSurvives) {
    TempDir dir;
    const std::vector<std::string> refs = {"041", "998", "998", "999", "041"};
    dir.write("DMC-A.XML", citing(refs));
    dir.write("DMC-B.XML", data_module(Module().info("041")));
    // Written whatever the findings, with --strict too: the run ends with 0.
    expect_run(dir, PELLUX_LINKAUDIT_BIN,
               {"-q", "--strict", "--write-baseline", "known.json", "-d", "."}, "", "", 0);
    std::string written = dir.read("known.json");
    EXPECT_EQ(
        written,
        "{\"citing\":\"" + code("040") + "_en-US\",\"kind\":\"data module\",\"code\":\"" +
            code("998") +
            "\",\"issue\":null,\"language\":null,\"reason\":\"unknown-code\",\"count\":2,"
            "\"fingerprint\":\"" +
            Json::parse(written.substr(0, written.find('\n')))["fingerprint"].get<std::string>() +
            "\"}\n" + written.substr(written.find('\n') + 1));
    EXPECT_NE(written.find("\"code\":\"" + code("999") +
                           "\",\"issue\":null,\"language\":null,"
                           "\"reason\":\"unknown-code\",\"count\":1,"),
              std::string::npos)
        << written;

    struct Case {
        const char* what;
        std::string name;    // the citing module's file, in its folder
        std::string content; // what it holds
        std::string out;
        std::string err;
        int status;
    } cases[] = {
        {"the same run", "DMC-A.XML", citing(refs), "", baseline_summary(0, 3, 0), 0},
        {"one reference broken", "DMC-A.XML", citing({"041", "998", "998", "999", "997"}), "",
         error("./DMC-A.XML", 3, "997") + baseline_summary(1, 3, 0), 1},
        // One more of a known fingerprint is new.
        {"cited once more", "DMC-A.XML", citing({"041", "998", "998", "999", "998"}), "",
         error("./DMC-A.XML", 3, "998") + baseline_summary(1, 3, 0), 1},
        {"upissued, renamed, moved, lines inserted", "sub/DMC-A_002-00.XML",
         citing(refs, "002", "<!--\n\n\n-->\n"), "", baseline_summary(0, 3, 0), 0},
        {"one fixed", "DMC-A.XML", citing({"041", "998", "998", "041", "041"}),
         "Fixed: invalid reference to data module " + code("999") + " in " + code("040") +
             "_en-US [unknown-code]\n",
         baseline_summary(0, 2, 1), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove((dir / "DMC-A.XML").c_str());
        dir.write(c.name, c.content);
        std::vector<std::string> args = {"--summary", "--baseline", "known.json", "-d", ".", "-R"};
        if (c.out.empty() == false)
            args.push_back("-v");
        pellux::test::Run r = linkaudit(dir, args);
        // -v adds its "Registering" and "Checking" lines before the list of fixed findings.
        std::string out = r.out.substr(
            r.out.find("Fixed: ") == std::string::npos ? r.out.size() : r.out.find("Fixed: "));
        EXPECT_EQ(out, c.out) << r.out;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        std::remove((dir / c.name).c_str());
    }
    // --strict alone is still the gate it was; with --baseline known findings do not count.
    dir.write("DMC-A.XML", citing(refs));
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"-q", "--strict", "-d", "."}, "", "", 1);
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"-q", "--strict", "--baseline", "known.json", "-d", "."},
               "", "", 0);
    // The json summary counts them.
    pellux::test::Run r = linkaudit(dir, {"--format=json", "--baseline", "known.json", "-d", "."});
    Json summary = Json::parse(r.out);
    EXPECT_EQ(summary["known_findings"], 3);
    EXPECT_EQ(summary["fixed_findings"], 0);
}

// sarif carries the same fingerprint as the baseline, so that code scanning follows each
// finding across commits.
TEST(LinkauditBaseline, SarifCarriesTheFingerprints) {
    TempDir dir;
    dir.write("DMC-A.XML", citing({"999"}));
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"--write-baseline", "known.json", "-q", "DMC-A.XML"}, "",
               "", 0);
    std::string fingerprint = Json::parse(dir.read("known.json"))["fingerprint"];
    EXPECT_EQ(fingerprint.size(), 32u);
    pellux::test::Run r = linkaudit(dir, {"--format=sarif", "DMC-A.XML"});
    EXPECT_EQ(
        Json::parse(r.out)["runs"][0]["results"][0]["partialFingerprints"]["pelluxFinding/v1"],
        fingerprint);
}

// A baseline that cannot be read ends the run before any object is read; one that cannot be
// written ends it with status 3, as a target that cannot be written does.
TEST(LinkauditBaseline, FilesThatCannotServe) {
    TempDir dir;
    dir.write("DMC-A.XML", citing({"999"}));
    dir.write("bad.json", "\n{\"citing\":\"X\",\"kind\":\"data module\"}\n");
    const RunCase cases[] = {
        {{"--baseline", "bad.json", "DMC-A.XML"},
         "",
         "pellux-linkaudit: ERROR: Could not read baseline bad.json: line 2 is not a baseline "
         "entry\n",
         2},
        {{"--baseline", "none.json", "DMC-A.XML"},
         "",
         "pellux-linkaudit: ERROR: Could not read baseline none.json: No such file or directory\n",
         2},
        {{"-q", "--write-baseline", "nodir/known.json", "DMC-A.XML"},
         "",
         "pellux-linkaudit: ERROR: Could not write nodir/known.json: No such file or directory\n",
         3},
    };
    for (const RunCase& c : cases)
        expect_run(dir, PELLUX_LINKAUDIT_BIN, c.args, c.out, c.err, c.status);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"DMC-A.XML", "bad.json"}));
}
