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
