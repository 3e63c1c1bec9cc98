#include "core/write/commit_batch.hpp"
#include "tests/support/cli_harness.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>

using namespace pellux;
using pellux::test::TempDir;

namespace {

std::unique_ptr<AtomicFile> written(const std::string& path, const std::string& data) {
    auto file = std::make_unique<AtomicFile>(path);
    Result result = file->write(data);
    EXPECT_TRUE(result) << result.reason();
    return file;
}

} // namespace

TEST(CommitBatch, RenamesOnlyWhenFlushedAndKnowsWhatItHolds) {
    TempDir dir;
    dir.write("a.XML", "old a");
    dir.write("b.XML", "old b");
    ASSERT_EQ(symlink("a.XML", (dir / "link.XML").c_str()), 0);
    CommitBatch batch(10);
    EXPECT_TRUE(batch.add(written(dir / "a.XML", "new a"), "a.XML").empty());
    EXPECT_TRUE(batch.add(written(dir / "b.XML", "new b"), "b.XML").empty());
    // Until the flush the real files keep their old bytes, and a read of either (by any
    // name) would see them.
    EXPECT_EQ(dir.read("a.XML"), "old a");
    EXPECT_TRUE(batch.holds(dir / "link.XML"));
    EXPECT_TRUE(batch.holds(dir / "b.XML"));
    EXPECT_FALSE(batch.holds(dir / "missing.XML"));
    EXPECT_TRUE(batch.flush().empty());
    EXPECT_EQ(dir.read("a.XML"), "new a");
    EXPECT_EQ(dir.read("b.XML"), "new b");
    EXPECT_FALSE(batch.holds(dir / "a.XML"));
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.XML", "b.XML", "link.XML"}));
}

TEST(CommitBatch, ANewFileIsCreatedAtTheFlushAndHeldByNoName) {
    TempDir dir;
    dir.write("a.XML", "old a");
    CommitBatch batch(10);
    EXPECT_TRUE(batch.add(written(dir / "new.XML", "new"), "new.XML").empty());
    EXPECT_TRUE(batch.add(written(dir / "a.XML", "new a"), "a.XML").empty());
    // Nothing was there to read before the rename, so no name reads a pending file's old
    // content but the one that existed.
    EXPECT_FALSE(batch.holds(dir / "new.XML"));
    EXPECT_TRUE(batch.holds(dir / "a.XML"));
    EXPECT_TRUE(batch.flush().empty());
    EXPECT_EQ(dir.read("new.XML"), "new");
    EXPECT_EQ(dir.read("a.XML"), "new a");
}

TEST(CommitBatch, FlushesByItselfWhenFull) {
    TempDir dir;
    CommitBatch batch(2);
    dir.write("a.XML", "old");
    dir.write("b.XML", "old");
    EXPECT_TRUE(batch.add(written(dir / "a.XML", "1"), "a.XML").empty());
    EXPECT_EQ(dir.read("a.XML"), "old");
    EXPECT_TRUE(batch.add(written(dir / "b.XML", "2"), "b.XML").empty());
    EXPECT_EQ(batch.size(), 0u);
    EXPECT_EQ(dir.read("a.XML"), "1");
    EXPECT_EQ(dir.read("b.XML"), "2");
}

TEST(CommitBatch, UnflushedFilesAreRemovedAndOriginalsKept) {
    TempDir dir;
    dir.write("a.XML", "old");
    {
        CommitBatch batch(10);
        EXPECT_TRUE(batch.add(written(dir / "a.XML", "new"), "a.XML").empty());
    }
    EXPECT_EQ(dir.read("a.XML"), "old");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"a.XML"});
}

TEST(CommitBatch, RenameFailureIsReportedUnderTheCallersName) {
    TempDir dir;
    dir.write("sub/a.XML", "old");
    CommitBatch batch(10);
    EXPECT_TRUE(batch.add(written(dir / "sub/a.XML", "new"), "sub/a.XML").empty());
    // The directory goes away before the flush: the rename cannot happen.
    std::filesystem::remove_all(dir / "sub");
    std::vector<CommitBatch::Failure> failures = batch.flush();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].path, "sub/a.XML");
    EXPECT_EQ(failures[0].reason, "No such file or directory");
}

// A failed step is remembered as it failed: the steps that cannot go on after it report the
// same reason, not a later one (the commit of a write that never made its temporary is no
// "Bad file descriptor"), and the file the write would have made stays absent.
TEST(AtomicFile, StepsAfterAFailureReportIt) {
    TempDir dir;
    AtomicFile file(dir / "no folder/a.XML");
    Result wrote = file.write("new");
    ASSERT_FALSE(wrote);
    EXPECT_EQ(wrote.error(), ENOENT);
    EXPECT_STREQ(wrote.why().step, "mkostemp");
    Result committed = file.commit();
    EXPECT_EQ(committed.reason(), wrote.reason());
    EXPECT_EQ(committed.error(), ENOENT);
    EXPECT_EQ(file.rename_into_place().reason(), wrote.reason());

    AtomicFile unwritten(dir / "b.XML");
    EXPECT_EQ(unwritten.commit().error(), EBADF);
    EXPECT_FALSE(std::filesystem::exists(dir / "b.XML"));
}
