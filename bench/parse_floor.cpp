// pellux-bench-floor: the parse-only floor of the benchmark. Reads every named file with
// xmlReadFile and the given read options, as the tools do, and frees it; what a tool costs
// beyond this is its own work.
//
// Usage: pellux-bench-floor <options> <file>...
//        pellux-bench-floor <options> -l <list>   (the files named in <list>, one a line)
#include "bench/file_list.hpp"
#include "core/xml/xml_handles.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("Usage: pellux-bench-floor <read options> <file>... | -l <list>\n", stderr);
        return 2;
    }
    const int options = std::atoi(argv[1]);
    std::vector<std::string> files;
    if (!pellux::bench::files_of(argc, argv, 2, files)) {
        std::fprintf(stderr, "pellux-bench-floor: cannot read %s\n", argv[3]);
        return 2;
    }
    size_t parsed = 0;
    for (const std::string& file : files) {
        pellux::XmlDoc doc(xmlReadFile(file.c_str(), nullptr, options));
        parsed += doc != nullptr;
    }
    xmlCleanupParser();
    return parsed == files.size() ? 0 : 1;
}
