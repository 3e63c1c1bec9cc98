// List input on fuzzed bytes: read_list_stream over the bytes as an open file, checked against
// list_line_name applied to each line found by hand. Every name must come out whole, in order,
// one per line, with nothing cut at any length and no NUL byte inside.
#include "core/csdb/objects.hpp"
#include "fuzz/fuzz_support.hpp"

#include <cstdio>
#include <string>
#include <vector>

using namespace pellux;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setup();
    std::string_view bytes(reinterpret_cast<const char*>(data), size);

    std::vector<std::string> expected;
    for (size_t start = 0; start < bytes.size();) {
        size_t end = bytes.find('\n', start);
        end = end == std::string_view::npos ? bytes.size() : end + 1;
        std::string_view line = bytes.substr(start, end - start);
        std::string name = list_line_name(line);
        FUZZ_CHECK(name.find('\0') == std::string::npos);
        FUZZ_CHECK(line.compare(0, name.size(), name) == 0);
        FUZZ_CHECK(name.find('\n') == std::string::npos ||
                   name.find_first_not_of("\t\r\n") == std::string::npos);
        expected.push_back(std::move(name));
        start = end;
    }

    if (size == 0)
        return 0; // fmemopen refuses an empty buffer
    std::string copy(bytes);
    std::FILE* in = fmemopen(copy.data(), copy.size(), "r");
    FUZZ_CHECK(in != nullptr);
    std::vector<std::string> names;
    read_list_stream(in, [&](const std::string& name) { names.push_back(name); });
    std::fclose(in);
    FUZZ_CHECK(names == expected);
    return 0;
}
