// Writing targets back: never a damaged file, always the named file, "-" on standard output.
#include "tests/linkaudit_fixtures.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

using namespace pellux::test;
using namespace pellux::test::la;

namespace {

std::string source() {
    return data_module(Module().info("040").title("New").year("2024"));
}

std::string target(const std::string& title, const std::string& padding = "") {
    return data_module(
        Module().info("050").content(dm_ref("040", "", dm_items(title, "2024")) + padding));
}

} // namespace

TEST(LinkauditWriteBack, FailedWriteLeavesTheOriginalAndEndsWithThree) {
    TempDir dir;
    dir.write("DMC-S.XML", source());
    // Larger than the file size limit below (dash counts 512-byte blocks), unlike the others.
    std::string big = target("Old", "<para>" + std::string(8192, 'x') + "</para>");
    dir.write("DMC-BIG.XML", big);
    dir.write("DMC-T.XML", target("Old"));
    // The checker itself ignores SIGXFSZ, which would otherwise end the run.
    pellux::test::Run r =
        linkaudit(dir, {"-u", "-s", "DMC-S.XML", "DMC-BIG.XML", "DMC-T.XML"}, "", "ulimit -f 4;");
    EXPECT_EQ(r.err, "pellux-linkaudit: ERROR: Could not write DMC-BIG.XML: File too large\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(dir.read("DMC-BIG.XML"), big);
    // The run went on with the next target.
    expect_written(dir, "DMC-T.XML", target("New"));
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"DMC-BIG.XML", "DMC-S.XML", "DMC-T.XML"}));
}

TEST(LinkauditWriteBack, FailedWriteOutweighsFailOnInvalid) {
    TempDir dir;
    dir.write("DMC-S.XML", source());
    std::string big = target("Old", "<para>" + std::string(8192, 'x') + "</para>");
    dir.write("DMC-BIG.XML", big);
    dir.write("DMC-T.XML", data_module(Module().info("050").content(dm_ref("999"))));
    pellux::test::Run r =
        linkaudit(dir, {"-u", "-F", "-q", "-s", "DMC-S.XML", "DMC-BIG.XML", "DMC-T.XML"}, "",
                  "ulimit -f 4; trap '' XFSZ;");
    EXPECT_EQ(r.err, "pellux-linkaudit: ERROR: Could not write DMC-BIG.XML: File too large\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(dir.read("DMC-BIG.XML"), big);
}

TEST(LinkauditWriteBack, UnwritableDirectoryReportsAndGoesOn) {
    if (std::string why = unprivileged_skip_reason(PELLUX_LINKAUDIT_BIN); !why.empty())
        GTEST_SKIP() << why;
    TempDir dir;
    dir.write("DMC-S.XML", source());
    dir.write("ro/DMC-T.XML", target("Old"));
    dir.write("DMC-T.XML", target("Old"));
    dir.hand_to_runner();
    chmod((dir / "ro").c_str(), 0555);
    pellux::test::Run r = unprivileged(dir, {"-u", "-s", "DMC-S.XML", "ro/DMC-T.XML", "DMC-T.XML"});
    EXPECT_EQ(r.err, "pellux-linkaudit: ERROR: Could not write ro/DMC-T.XML: Permission denied\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(dir.read("ro/DMC-T.XML"), target("Old"));
    expect_written(dir, "DMC-T.XML", target("New"));
}

TEST(LinkauditWriteBack, SymbolicLinkModeAndUnusualNames) {
    TempDir dir;
    dir.write("DMC-S.XML", source());
    dir.write("real/DMC-T.XML", target("Old"));
    ASSERT_EQ(symlink("real/DMC-T.XML", (dir / "DMC-LINK.XML").c_str()), 0);
    dir.write("DMC-MODE.XML", target("Old"));
    chmod((dir / "DMC-MODE.XML").c_str(), 0640);
    // A name that a URI reading would turn into "DMC-A.XML", and one with spaces.
    dir.write("DMC-%41.XML", target("Old"));
    dir.write("DMC-A.XML", "untouched");
    dir.write("DMC-WITH SPACES.XML", target("Old"));
    expect_run(dir, PELLUX_LINKAUDIT_BIN,
               {"-u", "-s", "DMC-S.XML", "DMC-LINK.XML", "DMC-MODE.XML", "DMC-%41.XML",
                "DMC-WITH SPACES.XML"},
               "", "", 0);
    struct stat st;
    ASSERT_EQ(lstat((dir / "DMC-LINK.XML").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    expect_written(dir, "real/DMC-T.XML", target("New"));
    ASSERT_EQ(stat((dir / "DMC-MODE.XML").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    expect_written(dir, "DMC-MODE.XML", target("New"));
    expect_written(dir, "DMC-%41.XML", target("New"));
    EXPECT_EQ(dir.read("DMC-A.XML"), "untouched");
    expect_written(dir, "DMC-WITH SPACES.XML", target("New"));
    EXPECT_EQ(dir.list("real"), std::vector<std::string>{"DMC-T.XML"});

    // A name that names no file is not read as the URI it could be, nor created.
    dir.write("DMC-B.XML", target("Old"));
    expect_run(dir, PELLUX_LINKAUDIT_BIN, {"-u", "-v", "-s", "DMC-S.XML", "DMC-%42.XML"},
               "Registering DMC-S.XML...\n", "", 0);
    EXPECT_EQ(dir.read("DMC-B.XML"), target("Old"));
    EXPECT_FALSE(std::filesystem::exists(dir / "DMC-%42.XML"));
}

TEST(LinkauditWriteBack, StandardInputTargetGoesToStandardOutput) {
    TempDir dir;
    dir.write("DMC-S.XML", source());
    pellux::test::Run r = linkaudit(dir, {"-u", "-s", "DMC-S.XML", "-t", "-"}, target("Old"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, save_file_bytes(dir, target("New")));
    EXPECT_EQ(dir.list(), std::vector<std::string>{"DMC-S.XML"});
}

TEST(LinkauditWriteBack, NotationsComeOutTheSameEveryTime) {
    TempDir dir;
    std::string subset = "<!DOCTYPE dmodule [\n";
    for (const char* name : {"swf", "png", "cgm", "jpeg", "gif", "tiff", "bmp", "svg", "eps"})
        subset +=
            std::string("<!NOTATION ") + name + " PUBLIC \"-//X//NOTATION " + name + "//EN\">\n";
    subset += "<!ENTITY ICN-1 SYSTEM \"ICN-1.CGM\" NDATA cgm>\n]>\n";
    std::string text = target("Old");
    text.insert(text.find("<dmodule>"), subset);
    dir.write("DMC-S.XML", source());
    dir.write("DMC-T.XML", text);
    ASSERT_EQ(linkaudit(dir, {"-u", "-s", "DMC-S.XML", "DMC-T.XML"}).status, 0);
    std::string first = dir.read("DMC-T.XML");
    // Every notation, in name order, then the entity: a hash table's order gets only some
    // pairs right by chance, so the whole sequence is compared.
    std::vector<std::string> declarations;
    for (size_t at = first.find("<!"); at != std::string::npos; at = first.find("<!", at + 2)) {
        size_t end = first.find_first_of(" \n>", at);
        size_t name_end = first.find_first_of(" \n>", end + 1);
        declarations.push_back(first.substr(at, name_end - at));
    }
    EXPECT_EQ(declarations,
              (std::vector<std::string>{"<!DOCTYPE dmodule", "<!NOTATION bmp", "<!NOTATION cgm",
                                        "<!NOTATION eps", "<!NOTATION gif", "<!NOTATION jpeg",
                                        "<!NOTATION png", "<!NOTATION svg", "<!NOTATION swf",
                                        "<!NOTATION tiff", "<!ENTITY ICN-1"}))
        << first;
    EXPECT_EQ(canonical(first), canonical(text.replace(text.find("Old"), 3, "New")));
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(linkaudit(dir, {"-u", "-s", "DMC-S.XML", "DMC-T.XML"}).status, 0);
        EXPECT_EQ(dir.read("DMC-T.XML"), first);
    }
}

TEST(LinkauditWriteBack, TargetCheckedAgainIsReadAsWritten) {
    // Written targets are put in place in batches; a target read again in the same run must
    // still be read as the first check wrote it. Moving references is not idempotent: the
    // second check finds the reference moved to the unregistered -m object.
    TempDir dir;
    dir.write("DMC-S.XML", data_module(Module().info("040")));
    dir.write("DMC-M.XML", data_module(Module().info("060")));
    dir.write("DMC-T.XML",
              data_module(Module().info("050").content(std::string("\n") + dm_ref("040"))));
    pellux::test::Run r =
        linkaudit(dir, {"-s", "DMC-S.XML", "-m", "DMC-M.XML", "DMC-T.XML", "DMC-T.XML"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "pellux-linkaudit: ERROR: DMC-T.XML (Line 4): invalid reference to data "
                     "module " +
                         code("060") + ".\n");
    EXPECT_EQ(r.status, 0);
}

TEST(LinkauditWriteBack, TargetWhoseBytesDoNotChangeIsLeftAlone) {
    // Replacing a file by the same bytes would cost a durable write and a rename, and split
    // its hard links. -v prints what it always prints.
    TempDir dir;
    dir.write("DMC-S.XML", source());
    dir.write("DMC-T.XML", target("Old"));
    dir.write("DMC-U.XML", target("Old"));
    ASSERT_EQ(linkaudit(dir, {"-u", "-s", "DMC-S.XML", "DMC-T.XML"}).status, 0);
    std::string written = dir.read("DMC-T.XML");
    ASSERT_EQ(link((dir / "DMC-T.XML").c_str(), (dir / "DMC-LINK.XML").c_str()), 0);
    struct stat before;
    ASSERT_EQ(stat((dir / "DMC-T.XML").c_str(), &before), 0);
    for (const char* jobs : {"-j1", "-j8"}) {
        expect_run(dir, PELLUX_LINKAUDIT_BIN,
                   {jobs, "-u", "-v", "-s", "DMC-S.XML", "DMC-T.XML", "DMC-U.XML"},
                   "Registering DMC-S.XML...\nChecking refs in DMC-T.XML...\n"
                   "    Updating reference to data module " +
                       code("040") +
                       "...\nChecking refs in DMC-U.XML...\n"
                       "    Updating reference to data module " +
                       code("040") + "...\n",
                   "", 0);
        struct stat after;
        ASSERT_EQ(stat((dir / "DMC-T.XML").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << jobs;
        EXPECT_EQ(after.st_nlink, 2u) << jobs;
        EXPECT_EQ(dir.read("DMC-T.XML"), written);
        // The other target changed and was written.
        EXPECT_EQ(dir.read("DMC-U.XML"), written);
    }
}

namespace {

// A target that the run must not write back, and how the run ends.
struct NotWrittenCase {
    std::string name;
    std::string trailer; // appended to the target's bytes
    std::vector<std::string> args;
    std::string input; // standard input
    std::string err;
    int status = 3;
};

void PrintTo(const NotWrittenCase& c, std::ostream* os) {
    *os << c.name;
}

class LinkauditTargetCutShort : public ::testing::TestWithParam<NotWrittenCase> {};

} // namespace

// libxml2 ends a document at a NUL byte and reads nothing after it, without a message: the
// rest of the file is not in the document, so writing the document back would drop it.
TEST_P(LinkauditTargetCutShort, IsLeftWhole) {
    const NotWrittenCase& c = GetParam();
    TempDir dir;
    dir.write("DMC-S.XML", source());
    std::string bytes = target("Old") + c.trailer;
    dir.write("DMC-T.XML", bytes);
    pellux::test::Run r = linkaudit(dir, c.args, c.input);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(dir.read("DMC-T.XML"), bytes);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"DMC-S.XML", "DMC-T.XML"}));
    if (c.args.back() == "-") {
        EXPECT_EQ(r.out, "");
    }
}

const std::string cut_short_error =
    "pellux-linkaudit: ERROR: Could not write DMC-T.XML: the document ends before the end of "
    "the file\n";
const std::string nul_comment = std::string("\0<!-- notes -->\n", 16);

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkauditTargetCutShort,
    ::testing::Values(
        NotWrittenCase{"nul_then_comment",
                       nul_comment,
                       {"-u", "-s", "DMC-S.XML", "DMC-T.XML"},
                       "",
                       cut_short_error},
        NotWrittenCase{"nul_within_trailing_blanks",
                       std::string("\n\0\n", 3),
                       {"-u", "-s", "DMC-S.XML", "DMC-T.XML"},
                       "",
                       cut_short_error},
        NotWrittenCase{"keep_format",
                       nul_comment,
                       {"-u", "--keep-format", "-s", "DMC-S.XML", "DMC-T.XML"},
                       "",
                       cut_short_error},
        NotWrittenCase{"parallel_targets_that_are_the_sources",
                       nul_comment,
                       {"-u", "-j4", "DMC-S.XML", "DMC-T.XML"},
                       "",
                       cut_short_error},
        NotWrittenCase{"standard_input",
                       "",
                       {"-u", "-s", "DMC-S.XML", "-t", "-"},
                       target("Old") + nul_comment,
                       "pellux-linkaudit: ERROR: Could not write -: the document ends before the "
                       "end of the file\n"},
        // A run that writes nothing checks such a target as before.
        NotWrittenCase{"checking_only", nul_comment, {"-s", "DMC-S.XML", "DMC-T.XML"}, "", "", 0}),
    [](const ::testing::TestParamInfo<NotWrittenCase>& row) { return row.param.name; });

namespace {

// What is done to the target while the run is between reading it and putting its new bytes
// in place, and what the target then holds ("" when it is gone).
struct EditCase {
    std::string name;
    std::string edit; // a shell command run in the run's folder
    bool linked;      // the target has a second name (it is written in place)
    bool appended;    // the target then holds its old bytes and the line below
    bool gone;
};

void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.name;
}

class LinkauditEditedDuringRun : public ::testing::TestWithParam<EditCase> {};

const std::string appended_line = "<!-- saved during the run -->\n";

} // namespace

// The run reads standard input as its last target, after DMC-T.XML's new bytes are in a
// temporary file waiting for their rename; the edit is made then, before standard input ends.
TEST_P(LinkauditEditedDuringRun, IsNotOverwritten) {
    const EditCase& c = GetParam();
    TempDir dir;
    dir.write("DMC-S.XML", source());
    std::string old = target("Old");
    dir.write("DMC-T.XML", old);
    if (c.linked) {
        ASSERT_EQ(link((dir / "DMC-T.XML").c_str(), (dir / "DMC-T-LINK.XML").c_str()), 0);
    }
    std::string feed = "{ n=0; until ls -a | grep -q '^[.]pellux-' || [ $n -ge 3000 ]; do sleep "
                       "0.01; n=$((n+1)); done; " +
                       c.edit + "; cat DMC-S.XML; } |";
    pellux::test::Run r =
        linkaudit(dir, {"-u", "-q", "-j1", "-s", "DMC-S.XML", "DMC-T.XML", "-"}, "", feed);
    EXPECT_EQ(r.err, "pellux-linkaudit: ERROR: Could not write DMC-T.XML: changed while it was "
                     "being updated\n");
    EXPECT_EQ(r.status, 3);
    std::vector<std::string> files = {"DMC-S.XML", "DMC-T.XML"};
    if (c.linked)
        files.insert(files.begin() + 1, "DMC-T-LINK.XML");
    if (c.gone)
        files.pop_back();
    EXPECT_EQ(dir.list(), files);
    if (!c.gone) {
        EXPECT_EQ(dir.read("DMC-T.XML"), c.appended ? old + appended_line : old);
    }
    // The other name keeps the file's bytes as they were then: the edit's, or the old ones
    // where the edit saved a new file.
    if (c.linked) {
        EXPECT_EQ(dir.read("DMC-T-LINK.XML"),
                  c.appended && c.edit.find("mv") == std::string::npos ? old + appended_line : old);
    }
}

const std::string append_edit =
    "printf '" + appended_line.substr(0, appended_line.size() - 1) + "\\n' >> DMC-T.XML";
const std::string save_edit = "cp DMC-T.XML edit.tmp && printf '" +
                              appended_line.substr(0, appended_line.size() - 1) +
                              "\\n' >> edit.tmp && mv edit.tmp DMC-T.XML";

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkauditEditedDuringRun,
    ::testing::Values(EditCase{"appended", append_edit, false, true, false},
                      EditCase{"saved_as_a_new_file", save_edit, false, true, false},
                      EditCase{"touched", "touch -d '2001-01-01' DMC-T.XML", false, false, false},
                      EditCase{"removed", "rm DMC-T.XML", false, false, true},
                      EditCase{"linked_appended", append_edit, true, true, false},
                      EditCase{"linked_saved_as_a_new_file", save_edit, true, true, false}),
    [](const ::testing::TestParamInfo<EditCase>& row) { return row.param.name; });
