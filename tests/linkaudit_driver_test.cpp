// Which objects a run registers and checks, in which order, from operands, -s, -t, -d and
// lists.
#include "tests/linkaudit_fixtures.hpp"

#include "core/csdb/objects.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

using namespace pellux::test;
using namespace pellux::test::la;

namespace {

// Three objects, each referring to the next and to itself: A -> B, B -> C, C -> A.
void write_ring(const TempDir& dir, const std::string& folder = "") {
    dir.write(folder + "DMC-A.XML", data_module(Module().info("001").content(dm_ref("002"))));
    dir.write(folder + "DMC-B.XML", data_module(Module().info("002").content(dm_ref("003"))));
    dir.write(folder + "DMC-C.XML", data_module(Module().info("003").content(dm_ref("001"))));
}

std::string listed(const std::string& target, const std::string& info) {
    return target + ": " + code(info) + "\n";
}

} // namespace

TEST(LinkauditDriver, SourcesAndTargetsFromOperandsSAndT) {
    TempDir dir;
    write_ring(dir);
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"DMC-A.XML", "DMC-B.XML", "DMC-C.XML"}, ""},
        {{"DMC-A.XML", "DMC-B.XML"}, listed("DMC-B.XML", "003")},
        {{"-t", "DMC-A.XML"}, listed("DMC-A.XML", "002")},
        {{"-s", "DMC-B.XML", "DMC-A.XML", "DMC-C.XML"}, listed("DMC-C.XML", "001")},
        {{"-s", "DMC-C.XML", "-t", "DMC-B.XML", "DMC-A.XML"}, ""},
        {{"missing.XML", "DMC-B.XML"}, listed("DMC-B.XML", "003")},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-l", "-n"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        expect_run(dir, PELLUX_LINKAUDIT_BIN, args, c.out, "", 0);
    }
    dir.write("DMC-BAD.XML", "<dmodule><dmRef>");
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"-v", "DMC-BAD.XML", "missing.XML", "DMC-A.XML"},
               "Registering DMC-A.XML...\nChecking refs in DMC-A.XML...\n",
               "pellux-linkaudit: ERROR: DMC-A.XML (Line 3): invalid reference to data module " +
                   code("002") + ".\n",
               0);
}

TEST(LinkauditDriver, DirectorySourcesAndTargets) {
    TempDir dir;
    write_ring(dir, "csdb/");
    dir.write("csdb/sub/DMC-D.XML", data_module(Module().info("004").content(dm_ref("009"))));
    dir.write("csdb/DMC-E.xml", data_module(Module().info("005").content(dm_ref("008"))));
    dir.write("csdb/dmc-F.XML", data_module(Module().info("006").content(dm_ref("007"))));
    dir.write("DMC-X.XML", data_module(Module().info("010").content(dm_ref("001"))));
    auto sorted = [](std::string text) {
        std::vector<std::string> lines;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    // The directory's objects (lower-case ".xml" counts, a lower-case prefix does not, the
    // subdirectory is not entered) and the operand are sources; only the directory's are
    // checked.
    pellux::test::Run r = linkaudit(dir, {"-v", "-l", "-d", "csdb", "DMC-X.XML"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(sorted(r.out), (std::vector<std::string>{
                                 "Checking refs in csdb/DMC-A.XML...",
                                 "Checking refs in csdb/DMC-B.XML...",
                                 "Checking refs in csdb/DMC-C.XML...",
                                 "Checking refs in csdb/DMC-E.xml...",
                                 code("008"),
                                 "Registering DMC-X.XML...",
                                 "Registering csdb/DMC-A.XML...",
                                 "Registering csdb/DMC-B.XML...",
                                 "Registering csdb/DMC-C.XML...",
                                 "Registering csdb/DMC-E.xml...",
                             }));
    // The directory is registered first, the operand last, all before the first check.
    EXPECT_EQ(r.out.find("Registering csdb/"), 0u) << r.out;
    EXPECT_LT(r.out.find("Registering DMC-X.XML"), r.out.find("Checking")) << r.out;
    EXPECT_GT(r.out.find("Registering DMC-X.XML"), r.out.rfind("Registering csdb/")) << r.out;
    // -s adds to the directory's sources; -t replaces its targets.
    r = linkaudit(dir, {"-l", "-n", "-d", "csdb", "-s", "DMC-X.XML", "-t", "DMC-X.XML"});
    EXPECT_EQ(r.out, "");
    r = linkaudit(dir, {"-l", "-n", "-d", "csdb", "-d", "elsewhere", "-t", "csdb/sub/DMC-D.XML"});
    EXPECT_EQ(r.out, listed("csdb/sub/DMC-D.XML", "009"));
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"-u", "-d", "nothere", "DMC-X.XML"}, "",
               "pellux-linkaudit: ERROR: Directory nothere does not exist.\n", 2);
    EXPECT_EQ(dir.read("DMC-X.XML"), data_module(Module().info("010").content(dm_ref("001"))));
}

TEST(LinkauditDriver, RecursiveDirectoryFindsWhatTheFlatCsdbFinds) {
    TempDir dir;
    dir.copy_from(PELLUX_EXAMPLES_DIR, "flat");
    // The example CSDB's objects, spread over sub-folders of csdb/ at several depths, with a
    // link back up the tree that the walk must not follow into csdb/ again.
    const char* const folders[] = {"", "dm/", "dm/deep/", "other/"};
    std::vector<std::string> objects;
    for (const std::string& name : dir.list("flat")) {
        if (!pellux::is_csdb_object(name))
            continue;
        objects.push_back(name);
        std::string folder = folders[objects.size() % 4];
        dir.write("csdb/" + folder + name, dir.read("flat/" + name));
    }
    ASSERT_EQ(symlink("..", (dir / "csdb/other/up").c_str()), 0);
    // Each line "target: code" with the target's folders taken off, in sorted order.
    auto by_name = [](const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line.substr(line.rfind('/', line.find(':')) + 1));
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    std::vector<std::string> flat_args = {"-l", "-n"};
    flat_args.insert(flat_args.end(), objects.begin(), objects.end());
    Command flat_run;
    flat_run.binary = PELLUX_LINKAUDIT_BIN;
    flat_run.args = flat_args;
    flat_run.cwd = dir / "flat";
    pellux::test::Run flat = run(flat_run);
    ASSERT_EQ(flat.status, 0);
    ASSERT_NE(flat.out, "");
    pellux::test::Run split = linkaudit(dir, {"-l", "-n", "-d", "csdb", "-R"});
    EXPECT_EQ(split.status, 0);
    EXPECT_EQ(split.err, "");
    EXPECT_EQ(by_name(split.out), by_name(flat.out)) << split.out;
    // Paths name the folders below the directory as given; without -R only its own objects
    // are registered and checked.
    EXPECT_NE(split.out.find("csdb/dm/deep/"), std::string::npos) << split.out;
    pellux::test::Run top = linkaudit(dir, {"-v", "-d", "csdb", "-q"});
    EXPECT_EQ(top.out.find("csdb/dm/"), std::string::npos) << top.out;
    EXPECT_NE(top.out.find("Checking refs in csdb/"), std::string::npos) << top.out;
}

TEST(LinkauditDriver, ListsFromFilesAndStandardInput) {
    TempDir dir;
    write_ring(dir);
    dir.write("one.list", "DMC-A.XML\tfirst\r\nDMC-B.XML\n");
    dir.write("two.list", "DMC-C.XML");
    // Both lists are registered, then each listed name is checked once.
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"-v", "-L", "one.list", "two.list"},
               "Registering DMC-A.XML...\nRegistering DMC-B.XML...\nRegistering DMC-C.XML...\n"
               "Checking refs in DMC-A.XML...\nChecking refs in DMC-B.XML...\n"
               "Checking refs in DMC-C.XML...\n",
               "", 0);
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"-l", "-n", "-L"}, listed("DMC-B.XML", "003"), "", 0,
               "DMC-A.XML\nDMC-B.XML\n");
    // With -s the listed objects are only targets.
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"-l", "-n", "-L", "-s", "DMC-B.XML", "one.list"},
               listed("DMC-B.XML", "003"), "", 0);
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"-l", "-n", "-L", "-s", "DMC-C.XML"},
               listed("DMC-C.XML", "001"), "", 0, "DMC-C.XML\n");
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"-l", "-n", "-L", "nothere.list", "two.list"},
               listed("DMC-C.XML", "001"),
               "pellux-linkaudit: ERROR: Could not read list: nothere.list\n", 0);
}

TEST(LinkauditDriver, SelectionFollowsContentOnlyAndExternalPubs) {
    TempDir dir;
    std::string ext = "<externalPubRef><externalPubRefIdent><externalPubCode>P-1</externalPubCode>"
                      "</externalPubRefIdent></externalPubRef>";
    dir.write("DMC-A.XML", data_module(Module()
                                           .info("001")
                                           .content(dm_ref("902") + ext + "<refdm/>")
                                           .status(dm_ref("901") + pm_ref("00009"))));
    struct Case {
        std::vector<std::string> options;
        std::string out;
    } cases[] = {
        {{}, code("901") + "\nEX-K0378-00009-00\n" + code("902") + "\n"},
        {{"-c"}, code("902") + "\n"},
        {{"-e"}, code("901") + "\nEX-K0378-00009-00\n" + code("902") + "\nP-1\n"},
        {{"-c", "-e"}, code("902") + "\nP-1\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-l", "DMC-A.XML"});
        expect_run(dir, PELLUX_LINKAUDIT_BIN, args, c.out, "", 0);
    }
}

TEST(LinkauditDriver, UpdateWritesEveryTargetAndFailStopsBeforeWriting) {
    TempDir dir;
    // Whitespace and an empty element that libxml2 writes in its own way.
    std::string a = "<?xml version='1.0'?>\n<dmodule >\n  <dmAddress><dmIdent>" + dm_code("001") +
                    "</dmIdent></dmAddress><x></x>\n</dmodule>";
    // After its invalid first reference, B's valid second one is neither resolved nor updated.
    std::string b = data_module(
        Module().info("002").content(dm_ref("009") + dm_ref("001", "", dm_items("Old", "1990"))));
    std::string c = data_module(Module().info("003").content(dm_ref("001")));
    dir.write("DMC-A.XML", a);
    dir.write("DMC-B.XML", b);
    dir.write("DMC-C.XML", c);
    // -f stops at the first invalid reference of a target; the target is still written.
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"-u", "-f", "DMC-A.XML", "DMC-B.XML"}, "DMC-B.XML\n", "",
               0);
    expect_written(dir, "DMC-A.XML", a);
    expect_written(dir, "DMC-B.XML", b);
    EXPECT_NE(dir.read("DMC-A.XML"), a);

    dir.write("DMC-A.XML", a);
    dir.write("DMC-B.XML", b);
    // -F: targets before stay written, the current one and later ones are not.
    pellux::test::Run r = linkaudit(dir, {"-u", "-F", "-q", "DMC-A.XML", "DMC-B.XML", "DMC-C.XML"});
    EXPECT_EQ(r.status, 1);
    expect_written(dir, "DMC-A.XML", a);
    EXPECT_EQ(dir.read("DMC-B.XML"), b);
    EXPECT_EQ(dir.read("DMC-C.XML"), c);
}

TEST(LinkauditDriver, SourcesAreReadUnderTheirOwnNameOnly) {
    // "DMC-%41.XML" names no file; read as a URI it would be DMC-A.XML and register 001.
    TempDir dir;
    write_ring(dir);
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"-l", "-s", "DMC-%41.XML", "-t", "DMC-C.XML"},
               code("001") + "\n", "", 0);
}
