// The streaming readings against the tree readings on a fuzzed document (fuzz/stream_check.hpp):
// any difference in what a tool lists, in libxml2's messages or in the reason a document
// cannot be read stops the fuzzer with both sides named.
#include "fuzz/fuzz_support.hpp"
#include "fuzz/stream_check.hpp"

#include <cstdio>

using namespace pellux;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setup();
    // The messages are compared: they go to the worker's stream, not to a structured handler.
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> found = stream_check::check_citations(bytes).differences;
    for (std::string& difference : stream_check::check_inventory(bytes).differences)
        found.push_back(std::move(difference));
    for (std::string& difference : stream_check::check_checker(bytes).differences)
        found.push_back(std::move(difference));
    for (std::string& difference : stream_check::check_checker_as_written(bytes).differences)
        found.push_back(std::move(difference));
    for (const std::string& difference : found)
        std::fprintf(stderr, "%s\n", difference.c_str());
    FUZZ_CHECK(found.empty());
    return 0;
}
