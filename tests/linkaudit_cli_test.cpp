// The checker's command line: usage, version, early ends and option precedence.
#include "tests/linkaudit_fixtures.hpp"

#include <libxml/xmlversion.h>

using namespace pellux::test;
using namespace pellux::test::la;

namespace {

// Compared whole with standard output, by the runs that ask for help and by those that end in a
// usage error, so a change to one option's wording or spacing here or in the tool fails both tests
// until the two agree again.
const char* const usage_text =
    "Usage: pellux-linkaudit [-d <dir>] [-m <object>] [-s <source>] [-t <target>] "
    "[-ceFLlnquvh?]\n"
    "\n"
    "Options:\n"
    "  -h -?          Show help/usage message.\n"
    "  -c             Only check references in content section of targets.\n"
    "  -d <dir>       Check data modules in directory <dir>.\n"
    "  -e             Check externalPubRefs.\n"
    "  -F             Fail on first invalid reference, returning error code.\n"
    "  -f             List files containing invalid references.\n"
    "  -j <n>         Use <n> workers (default: one per CPU).\n"
    "  -L             Input is a list of data module filenames.\n"
    "  -l             List invalid references.\n"
    "  -m <object>    Change refs to <source> into refs to <object>.\n"
    "  -n             Include filename in list of invalid references.\n"
    "  -q             Do not show an error on invalid references.\n"
    "  -R             With -d, check the subdirectories of <dir> too.\n"
    "  -s <source>    Use only <source> as source.\n"
    "  -t <target>    Only check references in <target>.\n"
    "  -u             Update address items of references.\n"
    "  -v             Verbose output.\n"
    "  --keep-format  With -u or -m, write only the changed elements anew.\n"
    "  --recover      Finish the writes that an interrupted run left unfinished.\n"
    "  --dry-run      With -u or -m, write nothing: show a diff of what would change.\n"
    "  --repin <what> With -u, point references at the latest registered issue:\n"
    "                 missing, stale, or either followed by ,official.\n"
    "  --check <kinds> Check these kinds of reference, comma-separated (default: references).\n"
    "  --graphics-path <dir> Also look for graphics in <dir> and its subdirectories.\n"
    "  --cited-by <object>\n"
    "                 List the valid references to <object>.\n"
    "  --chains       With --cited-by, list the chains up to each publication module.\n"
    "  --closure <object>\n"
    "                 List every object that <object> reaches through valid references.\n"
    "  --graph        List every object and every reference.\n"
    "  --orphans      List the registered objects that no target references.\n"
    "  --format <f>   Report invalid references as text, gnu, github, json, sarif or html.\n"
    "                 (queries: text, json; gnu with --cited-by, dot with --graph)\n"
    "  --no-progress  Show no progress line on a terminal.\n"
    "  --strict       Exit with status 1 when any problem was reported.\n"
    "  --summary      Show the figures of the run at the end.\n"
    "  --exclude <pattern>  Do not check references whose code matches <pattern>.\n"
    "  --exclude-from <file>  Read --exclude patterns from <file>, one a line.\n"
    "  --baseline <file>  Report only invalid references that <file> does not hold.\n"
    "  --write-baseline <file>  Write the invalid references found to <file>.\n"
    "  --targets-from <list>  Check only the objects named in <list> (- for stdin).\n"
    "  --version      Show version information.\n";

// The tool's own version is a literal and has to change together with the tool's. The libxml part
// is a macro, so it follows the headers this test is compiled with.
std::string version_text() {
    return std::string("pellux-linkaudit (pellux-tools) 1.2.1\nUsing libxml ") +
           LIBXML_VERSION_STRING + "\n";
}

// The whole of standard error when -m comes without -s; the run then ends with status 2.
const char* const move_error =
    "pellux-linkaudit: ERROR: Source object must be specified with -s to be moved with -m.\n";

} // namespace

// Help and version end the run as soon as they are met, so the first of the two decides: "-h
// --version" prints the usage, "--version -h" the version. Both also win over an earlier -m
// without -s, which shows that the move test waits until the options have been read.
TEST(LinkauditCommandLine, UsageVersionAndTheMoveTest) {
    TempDir dir;
    // A target that would be reported if anything were checked.
    dir.write("DMC-A.XML", data_module(Module().content(dm_ref("999"))));
    // Each row holds the arguments, standard output, standard error and exit status. The last row,
    // without arguments, expects silence and status 0, not the usage text.
    const RunCase cases[] = {
        {{"-h"}, usage_text, "", 0},
        {{"-?", "DMC-A.XML"}, usage_text, "", 0},
        {{"--version"}, version_text(), "", 0},
        {{"-h", "--version"}, usage_text, "", 0},
        {{"--version", "-h", "DMC-A.XML"}, version_text(), "", 0},
        {{"-m", "DMC-A.XML", "DMC-A.XML"}, "", move_error, 2},
        {{"-m", "DMC-A.XML", "-h"}, usage_text, "", 0},
        {{"-m", "DMC-A.XML", "--version"}, version_text(), "", 0},
        {{}, "", "", 0},
    };
    for (const RunCase& c : cases)
        expect_run(dir, PELLUX_LINKAUDIT_BIN, c.args, c.out, c.err, c.status);
    // All rows share one directory, so a single comparison after the loop covers them all,
    // including the -m rows that name this file.
    EXPECT_EQ(dir.read("DMC-A.XML"), data_module(Module().content(dm_ref("999"))));
}

TEST(LinkauditCommandLine, UnknownOptionAndMissingValueAreUsageErrors) {
    // Nothing is written here, so the DMC-A.XML of the last row does not exist; the run has to end
    // before that matters.
    TempDir dir;
    // With -m and no -s the usage error is reported first: the move test never runs.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"-x"}, {"-s"}, {"--bogus"}, {"-m", "DMC-A.XML", "-x"}}) {
        // Run directly and not through expect_run, because standard error is matched only in part:
        // the message's exact wording is left open.
        pellux::test::Run r = linkaudit(dir, args);
        EXPECT_EQ(r.out, usage_text);
        // The refused move also ends with 2, so the status alone cannot tell the two apart; the
        // usage text and the check for "ERROR" below do.
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("pellux-linkaudit"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("ERROR"), std::string::npos) << r.err;
    }
}

TEST(LinkauditCommandLine, FirstFileValueCountsAndLastListModeWins) {
    TempDir dir;
    // Each module cites a different unknown code, 999 in A and 998 in B, so the output tells which
    // file was checked.
    dir.write("DMC-A.XML", data_module(Module().info("040").content(dm_ref("999"))));
    dir.write("DMC-B.XML", data_module(Module().info("041").content(dm_ref("998"))));
    std::string first = "pellux-linkaudit: ERROR: DMC-A.XML (Line 3): invalid reference to data "
                        "module " +
                        code("999") + ".\n";
    // Had the second -t counted too, B's 998 would appear as well. The status stays 0 because an
    // invalid reference alone does not fail a run without -F or --strict.
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"-t", "DMC-A.XML", "-t", "DMC-B.XML"}, "", first, 0);
    // The same file under both orders: -f last prints the file name, -l last the code. In either
    // mode standard error stays empty.
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"-l", "-f", "DMC-A.XML"}, "DMC-A.XML\n", "", 0);
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"-f", "-l", "DMC-A.XML"}, code("999") + "\n", "", 0);
    // Only the first -s is registered, so the reference to B is the invalid one.
    dir.write("DMC-C.XML",
              data_module(Module().info("042").content(dm_ref("040") + dm_ref("041"))));
    // C cites 040 (A) and 041 (B). Registering only B would list 040, and registering both would
    // list nothing. A's own reference to 999 is not listed either, since A serves here as a source
    // and not as a target.
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"-l", "-s", "DMC-A.XML", "-s", "DMC-B.XML", "DMC-C.XML"},
               code("041") + "\n", "", 0);
}
