// What every fuzz target shares: a process set up so that parsing touches neither disk nor
// network, the fuzz input parsed as a tool would parse a file, and input splitting for the
// targets that need several documents.
#pragma once

#include "core/xml/xml_handles.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

// The entry point libFuzzer calls with each input; every target defines it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace pellux::fuzz {

// Once per process: every external entity or DTD load is refused, libxml2's diagnostics are
// dropped and standard output goes to /dev/null (the tools print their results there).
void setup();

// Parses `size` bytes as a tool's worker parses a file with the given xmlReadFile options
// (and WORKER_READ_OPTIONS). Returns null when they are not a document; the caller owns the
// result.
XmlDoc parse(const uint8_t* data, size_t size, int options);
XmlDoc parse(std::string_view bytes, int options);

// Splits the input at each separator into at most `parts` pieces (the last one takes the
// rest). A NUL byte cannot stand in an XML document, so the separator never cuts one.
inline constexpr std::string_view SEPARATOR{"\0\0\0\0", 4};
std::vector<std::string_view> split(const uint8_t* data, size_t size, size_t parts);

// The checker targets' input: a source, a target (the source again when there is no second
// piece) and, when there is a third piece, a recode object.
struct CheckerInput {
    std::string_view source, target, recode;
    bool has_recode = false;
};
CheckerInput split_checker_input(const uint8_t* data, size_t size);

// Calls `visit` with every element and attribute under `root`, root included, in document
// order, without recursion (the parser's depth limit is the only bound on nesting).
void for_each_node(xmlNode* root, const std::function<void(xmlNode*)>& visit);

// Stops the process with a message on standard error when an invariant of the code under test
// does not hold, so the fuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::pellux::fuzz::fail(__FILE__, __LINE__, #condition);                                  \
    } while (0)
[[noreturn]] void fail(const char* file, int line, const char* condition);

} // namespace pellux::fuzz
