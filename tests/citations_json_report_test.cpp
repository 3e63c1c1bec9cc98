// The json records of the reference lister.
#include "citations/json_report.hpp"

#include <gtest/gtest.h>

using namespace pellux;
using namespace pellux::citations;

TEST(CitationsJsonReport, FileFoundNoneOrNotLookedFor) {
    std::optional<std::string> found = "DMC-A_001-00_EN-US.XML";
    std::optional<std::string> none;
    // Code and file name are written as passed in, so their letter case may differ, here en-US
    // against EN-US.
    EXPECT_EQ(json_line(citation_json("PMC-P.XML", "DMC-A_001-00_en-US", &found)),
              "{\"source\":\"PMC-P.XML\",\"code\":\"DMC-A_001-00_en-US\","
              "\"file\":\"DMC-A_001-00_EN-US.XML\"}\n");
    // An empty optional keeps the key and writes null, whereas the null pointer below drops the
    // key altogether.
    EXPECT_EQ(json_line(citation_json("-", "DMC-B", &none)),
              "{\"source\":\"-\",\"code\":\"DMC-B\",\"file\":null}\n");
    EXPECT_EQ(json_line(citation_json("-", "DMC-B", nullptr)),
              "{\"source\":\"-\",\"code\":\"DMC-B\"}\n");
}
