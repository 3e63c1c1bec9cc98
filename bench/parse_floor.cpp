// pellux-bench-floor: the parse-only floor of the benchmark. Reads every named file with
// xmlReadFile and the given read options, as the tools do, and frees it; what a tool costs
// beyond this is its own work.
//
// Usage: pellux-bench-floor <options> <file>...
#include "core/xml/xml_handles.hpp"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("Usage: pellux-bench-floor <read options> <file>...\n", stderr);
        return 2;
    }
    const int options = std::atoi(argv[1]);
    int parsed = 0;
    for (int i = 2; i < argc; ++i) {
        pellux::XmlDoc doc(xmlReadFile(argv[i], nullptr, options));
        parsed += doc != nullptr;
    }
    xmlCleanupParser();
    return parsed == argc - 2 ? 0 : 1;
}
