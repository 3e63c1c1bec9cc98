// The path and letter-case helpers that the write-back and the tools' lookups share.
#include "core/base/ascii.hpp"
#include "core/base/file_system.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

using namespace pellux;

TEST(CoreFileSystem, DirectoryOfIsWhereTheTemporaryGoes) {
    const struct {
        const char* path;
        const char* directory;
    } cases[] = {
        {"DMC-A.XML", "."}, {"/DMC-A.XML", "/"}, {"sub/DMC-A.XML", "sub"},
        {"/a/b/c", "/a/b"}, {"sub/", "sub"},     {"a//b", "a/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(directory_of(c.path), c.directory) << c.path;
}

TEST(CoreAscii, FoldsOnlyTheAsciiCapitals) {
    // The neighbours of 'A' and 'Z', and bytes above 0x7F, keep their value.
    EXPECT_EQ(fold_ascii(std::string("@AZ[`az{ DMC-\xC3\x84\xC3\xA4")),
              "@az[`az{ dmc-\xC3\x84\xC3\xA4");
    EXPECT_EQ(fold_ascii('Q'), 'q');
    EXPECT_EQ(fold_ascii('\xC4'), '\xC4');
}

// A failed step carries the system's error number, the call that failed and strerror's words
// (what the messages show); a value is there only on success.
TEST(CoreFileSystem, FailuresCarryTheErrorAndTheStep) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    ASSERT_EQ(::write(pipe_ends[1], "abcdef", 6), 6);
    close(pipe_ends[1]);
    std::string read;
    Result over = read_to_end(pipe_ends[0], read, 4);
    close(pipe_ends[0]);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), EFBIG);
    EXPECT_STREQ(over.why().step, "read");
    EXPECT_EQ(over.reason(), std::strerror(EFBIG));
    EXPECT_EQ(over.about("f").reason, std::strerror(EFBIG));

    Result bad = write_all(-1, "x");
    EXPECT_EQ(bad.error(), EBADF);
    EXPECT_STREQ(bad.why().step, "write");

    Expected<DirHandle> missing = open_directory("no such folder");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), ENOENT);
    EXPECT_EQ(missing.reason(), std::strerror(ENOENT));
    Expected<DirHandle> here = open_directory(".");
    ASSERT_TRUE(here);
    EXPECT_NE(readdir(here->get()), nullptr);
    EXPECT_EQ(here.reason(), "");
    EXPECT_EQ(here.error(), 0);

    // A failure passes on to a step of another type unchanged.
    auto passed = [&]() -> Expected<std::string> { return missing.why(); }();
    EXPECT_EQ(passed.error(), ENOENT);
    EXPECT_EQ(Expected<int>::failed("own words").reason(), "own words");
    EXPECT_EQ(Expected<int>::failed("own words").error(), 0);
}
