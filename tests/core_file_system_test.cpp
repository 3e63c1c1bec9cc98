// The path and letter-case helpers that the write-back and the tools' lookups share.
#include "core/base/ascii.hpp"
#include "core/base/file_system.hpp"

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
