// What the tests of the streaming readings share: a row of their tables of documents, and the
// check that every sample object streams and agrees with the tree reading.
#pragma once

#include "fuzz/stream_check.hpp"
#include "tests/support/cli_harness.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace pellux::test {

struct StreamCase {
    const char* name;
    std::string bytes;
    bool streams; // false: left to the tree reading
};

// Every object of the example CSDB and the sample CSDBs streams and agrees with the tree
// reading, as `check` (one of stream_check's) compares them.
inline void expect_every_sample_streams(stream_check::Outcome (*check)(std::string_view)) {
    const std::vector<std::string> objects = sample_objects();
    for (const std::string& object : objects) {
        stream_check::Outcome outcome = check(read_file(object));
        EXPECT_EQ(outcome.described(), "") << object;
        EXPECT_FALSE(outcome.left_to_tree) << object;
    }
    EXPECT_GT(objects.size(), 20u);
}

} // namespace pellux::test
