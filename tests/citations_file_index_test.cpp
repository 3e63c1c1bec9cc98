#include "citations/file_index.hpp"
#include "core/base/file_system.hpp"
#include "tests/support/cli_harness.hpp"

#include <gtest/gtest.h>

#include <dirent.h>
#include <strings.h>

#include <random>

using pellux::citations::DirectoryIndex;
using pellux::test::TempDir;

namespace {

// What a scan of the directory from its beginning gives: the first entry in reading order
// whose name begins with the code, ASCII case ignored.
std::optional<std::string> scan(const std::string& dir, const std::string& code) {
    pellux::Expected<pellux::DirHandle> d = pellux::open_directory(dir);
    std::optional<std::string> found;
    while (const dirent* e = readdir(d->get())) {
        if (strlen(e->d_name) >= code.size() &&
            strncasecmp(e->d_name, code.c_str(), code.size()) == 0) {
            found = e->d_name;
            break;
        }
    }
    return found;
}

} // namespace

TEST(DirectoryIndex, AnswersAsAScanFromTheStart) {
    TempDir dir;
    std::mt19937 random(7);
    const char* pieces[] = {"DMC-", "dmc-", "DME-", "A", "a", "B", "_", "-", "0", "1", "."};
    std::vector<std::string> names;
    // Enough names that the ranges of a short code span many of the index's blocks.
    for (int i = 0; i < 1000; ++i) {
        std::string name;
        int length = 1 + static_cast<int>(random() % 6);
        for (int k = 0; k < length; ++k)
            name += pieces[random() % std::size(pieces)];
        if (name == "." || name == "..")
            continue;
        names.push_back(name);
        dir.write(name + ".XML", "");
    }
    DirectoryIndex index(dir.path());
    std::vector<std::string> codes{"", ".", "..", "DMC-", "dmc-a", "DMC-A_", "ZZZ", "a.XML"};
    for (const std::string& n : names) {
        codes.push_back(n);
        codes.push_back(n.substr(0, n.size() / 2));
        codes.push_back(n + ".xml");
    }
    for (const std::string& code : codes)
        EXPECT_EQ(index.find(code), scan(dir.path(), code)) << "code '" << code << "'";
}

// The directory is read whole when the index is made, so that the workers' lookups only read
// the index: what the directory holds afterwards is not seen.
TEST(DirectoryIndex, IsCompleteWhenMade) {
    TempDir dir;
    dir.write("DMC-A.XML", "");
    const DirectoryIndex index(dir.path());
    dir.write("DMC-B.XML", "");
    EXPECT_EQ(index.find("dmc-a"), "DMC-A.XML");
    EXPECT_EQ(index.find("DMC-B"), std::nullopt);
}

TEST(DirectoryIndex, UnreadableDirectoryMatchesNothing) {
    DirectoryIndex index("/nonexistent-directory");
    EXPECT_EQ(index.find(""), std::nullopt);
    EXPECT_EQ(index.find("DMC-"), std::nullopt);
}
