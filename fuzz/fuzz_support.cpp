/*
 * Prepares the process for fuzzing, turns raw input bytes into documents and walks the resulting
 * trees. A target calls setup before parse, so that the refusing entity loader and the silent
 * error handlers are in place when libxml2 reads the input. Input holding several documents goes
 * through split first; the pieces are views into the caller's buffer, which must outlive them.
 */
#include "fuzz/fuzz_support.hpp"

#include "core/run/worker.hpp"

#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#ifdef PELLUX_FUZZ_REPORT
#include <sanitizer/common_interface_defs.h>
#endif

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace pellux::fuzz {
namespace {

xmlParserInput* refuse_entity(const char*, const char*, xmlParserCtxt*) {
    return nullptr;
}

void drop_generic(void*, const char*, ...) {}
void drop_structured(void*, xmlError*) {}

} // namespace

void setup() {
    static const bool done = [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(refuse_entity);
        xmlSetGenericErrorFunc(nullptr, drop_generic);
        xmlSetStructuredErrorFunc(nullptr, drop_structured);
        if (std::freopen("/dev/null", "w", stdout) == nullptr)
            std::abort();
        return true;
    }();
    (void)done;
}

XmlDoc parse(const uint8_t* data, size_t size, int options) {
    // xmlReadMemory takes an int length, so a larger size would not survive the cast below.
    if (size > INT_MAX)
        return nullptr;
    return XmlDoc(xmlReadMemory(reinterpret_cast<const char*>(data), static_cast<int>(size),
                                "fuzz-input.xml", nullptr, options | WORKER_READ_OPTIONS));
}

CheckerInput split_checker_input(const uint8_t* data, size_t size) {
    std::vector<std::string_view> parts = split(data, size, 3);
    CheckerInput in;
    // split returns at least one piece, even for empty input, so parts[0] exists.
    in.source = parts[0];
    in.target = parts.size() > 1 ? parts[1] : parts[0];
    if (parts.size() > 2) {
        in.recode = parts[2];
        in.has_recode = true;
    }
    return in;
}

XmlDoc parse(std::string_view bytes, int options) {
    return parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), options);
}

std::vector<std::string_view> split(const uint8_t* data, size_t size, size_t parts) {
    std::vector<std::string_view> out;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    // With parts = 3 and | as the separator, a|b|c|d gives a, b and c|d: the loop stops at two
    // pieces and the rest goes in whole. Adjacent separators give an empty piece.
    while (out.size() + 1 < parts) {
        size_t at = rest.find(SEPARATOR);
        if (at == std::string_view::npos)
            break;
        out.push_back(rest.substr(0, at));
        rest.remove_prefix(at + SEPARATOR.size());
    }
    out.push_back(rest);
    return out;
}

void for_each_node(xmlNode* root, const std::function<void(xmlNode*)>& visit) {
    if (root == nullptr)
        return;
    xmlNode* node = root;
    while (node != nullptr) {
        visit(node);
        if (node->type == XML_ELEMENT_NODE) {
            // xmlAttr shares only its leading fields with xmlNode, so visit must check the type
            // before using others.
            for (xmlAttr* a = node->properties; a != nullptr; a = a->next)
                visit(reinterpret_cast<xmlNode*>(a));
        }
        // Entity reference nodes point at the shared entity declaration: not descended into.
        if (node->children != nullptr && node->type == XML_ELEMENT_NODE) {
            node = node->children;
            continue;
        }
        // Climbs from a finished subtree to the nearest ancestor with a next sibling, stopping at
        // root so that root's own siblings are not visited.
        while (node != root && node->next == nullptr)
            node = node->parent;
        if (node == root)
            break;
        node = node->next;
    }
}

void fail(const char* file, int line, const char* condition) {
    std::string message =
        std::string(file) + ":" + std::to_string(line) + ": check failed: " + condition;
    std::fprintf(stderr, "%s\n", message.c_str());
#ifdef PELLUX_FUZZ_REPORT
    // libFuzzer run with -close_fd_mask has closed standard error; the report channel stays.
    __sanitizer_report_error_summary(message.c_str());
#endif
    std::abort();
}

} // namespace pellux::fuzz
