// --dry-run: nothing is written, standard output gets a unified diff of what the write would
// change (one that `git apply` takes and `diff -u` agrees with), and the status says whether
// anything would change.
#include "tests/linkaudit_fixtures.hpp"

using namespace pellux::test;
using namespace pellux::test::la;

namespace {

pellux::test::Run run_in(const TempDir& dir, const std::string& binary,
                         const std::vector<std::string>& args, const std::string& input = "") {
    return pellux::test::run(pellux::test::Command{binary, args, dir.path(), input, ""});
}

// The hunks of a unified diff, without its two header lines (diff -u writes times there).
std::string hunks(const std::string& diff) {
    size_t at = 0;
    for (int i = 0; i < 2 && at != std::string::npos; ++i) {
        at = diff.find('\n', at);
        if (at != std::string::npos)
            ++at;
    }
    return at == std::string::npos ? std::string() : diff.substr(at);
}

struct Case {
    const char* what;
    std::string target; // the bytes of DMC-T.XML
    bool changes;       // whether -u would change it
};

} // namespace

TEST(LinkauditDryRun, ShowsWhatTheWriteWouldChange) {
    TempDir dir;
    dir.write("DMC-S.XML", data_module(Module().info("040").title("New").year("2024")));
    const std::string stale = dm_ref("040", "", dm_items("Old", "1990"));
    const std::string fresh = dm_ref("040", "", dm_items("New", "2024"));
    // A target as the serializer writes it, changed in one line among others.
    std::string lines = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dmodule>\n";
    for (int i = 0; i < 12; ++i)
        lines += "<para>" + std::to_string(i) + "</para>\n";
    const Case cases[] = {
        {"a stale reference", data_module(Module().info("050").content(stale)), true},
        {"a stale reference on the last line, without a final newline",
         "<?xml version=\"1.0\"?><dmodule><content>" + stale + "</content></dmodule>", true},
        {"two changes far apart, in two hunks",
         lines + stale + "\n" + lines.substr(lines.find("<para>")) + stale + "\n</dmodule>\n",
         true},
        {"CRLF line ends",
         "<?xml version=\"1.0\"?>\r\n<dmodule>\r\n<content>\r\n" + stale +
             "\r\n</content>\r\n</dmodule>\r\n",
         true},
        {"an up-to-date reference, as the serializer writes it",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dmodule><content>" + fresh +
             "</content></dmodule>\n",
         false},
    };
    for (const Case& c : cases) {
        for (bool keep : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (keep ? ", --keep-format" : ""));
            std::vector<std::string> args = {"-u", "-q", "-t", "DMC-T.XML", "DMC-S.XML"};
            if (keep)
                args.insert(args.begin(), "--keep-format");
            std::vector<std::string> dry = args;
            dry.insert(dry.begin(), "--dry-run");
            dir.write("DMC-T.XML", c.target);
            pellux::test::Run preview = run_in(dir, PELLUX_LINKAUDIT_BIN, dry);
            EXPECT_EQ(preview.status, c.changes ? 1 : 0) << preview.err;
            EXPECT_EQ(preview.err, "");
            EXPECT_EQ(dir.read("DMC-T.XML"), c.target) << "a dry run wrote the target";
            // The same run for real; its result is what the diff gives when applied.
            pellux::test::Run real = run_in(dir, PELLUX_LINKAUDIT_BIN, args);
            EXPECT_EQ(real.status, 0) << real.err;
            std::string written = dir.read("DMC-T.XML");
            if (!c.changes) {
                EXPECT_EQ(preview.out, "");
                // Whole writes that change nothing in this target leave it as it was, too.
                EXPECT_EQ(written, c.target);
                continue;
            }
            EXPECT_EQ(preview.out.rfind("--- a/DMC-T.XML\n+++ b/DMC-T.XML\n@@ -", 0), 0u)
                << preview.out;
            dir.write("DMC-T.XML", c.target);
            pellux::test::Run applied = run_in(dir, "/usr/bin/git", {"apply", "-"}, preview.out);
            EXPECT_EQ(applied.status, 0) << applied.err << preview.out;
            EXPECT_EQ(dir.read("DMC-T.XML"), written) << preview.out;
            // A whole write's diff is diff -u's; a spliced one covers just the changed lines,
            // which in these targets diff -u finds too.
            dir.write("a/DMC-T.XML", c.target);
            dir.write("b/DMC-T.XML", written);
            pellux::test::Run gnu =
                run_in(dir, "/usr/bin/diff", {"-u", "a/DMC-T.XML", "b/DMC-T.XML"});
            EXPECT_EQ(gnu.status, 1);
            EXPECT_EQ(hunks(preview.out), hunks(gnu.out));
        }
    }
}

// Several targets: one diff each, in the order of the targets, for those that would change;
// --strict adds the problems found to the status; with -m as with -u.
TEST(LinkauditDryRun, StatusAndOrderOverSeveralTargets) {
    TempDir dir;
    dir.write("DMC-S.XML", data_module(Module().info("040").title("New").year("2024")));
    dir.write("DMC-M.XML", data_module(Module().info("070").title("Moved").year("2025")));
    const std::string fresh = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dmodule><content>" +
                              dm_ref("049") + "</content></dmodule>\n";
    dir.write("DMC-A.XML", data_module(Module().info("051").content(
                               dm_ref("040", "", dm_items("Old", "1990")))));
    dir.write("DMC-B.XML", fresh);
    dir.write("DMC-C.XML", data_module(Module().info("053").content(
                               dm_ref("040", "", dm_items("Old", "1990")))));
    pellux::test::Run several =
        run_in(dir, PELLUX_LINKAUDIT_BIN,
               {"--dry-run", "-u", "-q", "-s", "DMC-S.XML", "DMC-A.XML", "DMC-B.XML", "DMC-C.XML"});
    EXPECT_EQ(several.status, 1);
    size_t a = several.out.find("--- a/DMC-A.XML\n");
    size_t c = several.out.find("--- a/DMC-C.XML\n");
    EXPECT_NE(a, std::string::npos);
    EXPECT_NE(c, std::string::npos);
    EXPECT_LT(a, c);
    // DMC-B is written as it is: no diff.
    EXPECT_EQ(several.out.find("DMC-B.XML"), std::string::npos) << several.out;
    // Nothing would change: 0, or 1 with --strict and an invalid reference (049).
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"--dry-run", "-u", "-q", "-s", "DMC-S.XML", "DMC-B.XML"},
               "", "", 0);
    expect_run(dir, PELLUX_LINKAUDIT_BIN,
               {"--dry-run", "--strict", "-u", "-q", "-s", "DMC-S.XML", "DMC-B.XML"}, "", "", 1);
    // -m: the move shown, not made.
    std::string before = dir.read("DMC-A.XML");
    pellux::test::Run moved = run_in(
        dir, PELLUX_LINKAUDIT_BIN,
        {"--dry-run", "--keep-format", "-q", "-s", "DMC-S.XML", "-m", "DMC-M.XML", "DMC-A.XML"});
    EXPECT_EQ(moved.status, 1);
    EXPECT_NE(moved.out.find("-<content><dmRef><dmRefIdent>"), std::string::npos) << moved.out;
    EXPECT_NE(moved.out.find("infoCode=\"070\""), std::string::npos) << moved.out;
    EXPECT_EQ(dir.read("DMC-A.XML"), before);
}
