// The walk that tells a target's file holds its whole write, on fuzzed documents: where it
// says the input bytes are the whole write of the document they parse to, the serializer
// gives exactly those bytes.
#include "core/xml/serialize.hpp"
#include "fuzz/fuzz_support.hpp"
#include "linkaudit/checker.hpp"

#include <string>
#include <string_view>

using namespace pellux;
using namespace pellux::linkaudit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setup();
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    XmlDoc doc = fuzz::parse(bytes, CHECKER_READ_OPTIONS);
    if (!doc)
        return 0;
    std::string whole;
    bool serialized = serialize_document(doc.get(), whole).ok();
    if (walked_as_serialized(doc.get(), bytes))
        FUZZ_CHECK(serialized && whole == bytes);
    // The walk leaves the document as it found it.
    std::string again;
    FUZZ_CHECK(serialize_document(doc.get(), again).ok() == serialized && again == whole);
    return 0;
}
