// pellux-bench-floor: the parse-only floor of the benchmark. Reads every named file with
// xmlReadFile and the given read options, as the tools do, and frees it; what a tool costs
// beyond this is its own work. With "sax:" before the options it is the streaming floor: the
// same parse, through one parser context, with SAX2 handlers that build nothing but the
// document node and its DTD (what the tools' streaming reads cost before they build what they
// keep).
//
// Usage: pellux-bench-floor [sax:]<options> <file>...
//        pellux-bench-floor [sax:]<options> -l <list>   (the files named in <list>, one a line)
#include "bench/file_list.hpp"
#include "core/xml/xml_handles.hpp"

#include <libxml/SAX2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void nothing_started(void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**,
                     int, int, const xmlChar**) {}
void nothing_ended(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}
void no_text(void*, const xmlChar*, int) {}
void no_node(void*, const xmlChar*) {}
void no_instruction(void*, const xmlChar*, const xmlChar*) {}

// Reads `path` through `parser` with handlers that build nothing; true when it is well-formed.
bool stream(xmlParserCtxt* parser, const char* path, int options) {
    // The read options may clear handlers of the table; each read starts from the full one.
    xmlSAXVersion(parser->sax, 2);
    parser->sax->startElementNs = nothing_started;
    parser->sax->endElementNs = nothing_ended;
    parser->sax->characters = no_text;
    parser->sax->ignorableWhitespace = no_text;
    parser->sax->cdataBlock = no_text;
    parser->sax->comment = no_node;
    parser->sax->reference = no_node;
    parser->sax->processingInstruction = no_instruction;
    pellux::XmlDoc doc(xmlCtxtReadFile(parser, path, nullptr, options));
    return doc != nullptr;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("Usage: pellux-bench-floor [sax:]<read options> <file>... | -l <list>\n",
                   stderr);
        return 2;
    }
    const bool sax = std::strncmp(argv[1], "sax:", 4) == 0;
    const int options = std::atoi(argv[1] + (sax ? 4 : 0));
    std::vector<std::string> files;
    if (!pellux::bench::files_of(argc, argv, 2, files)) {
        std::fprintf(stderr, "pellux-bench-floor: cannot read %s\n", argv[3]);
        return 2;
    }
    pellux::XmlParserCtxt parser(sax ? xmlNewParserCtxt() : nullptr);
    if (sax && !parser) {
        std::fputs("pellux-bench-floor: no parser context\n", stderr);
        return 2;
    }
    size_t parsed = 0;
    for (const std::string& file : files) {
        if (sax) {
            parsed += stream(parser.get(), file.c_str(), options);
            continue;
        }
        pellux::XmlDoc doc(xmlReadFile(file.c_str(), nullptr, options));
        parsed += doc != nullptr;
    }
    parser.reset();
    xmlCleanupParser();
    return parsed == files.size() ? 0 : 1;
}
