#include "citations.hpp"

#include "codes.hpp"
#include "file_index.hpp"
#include "frame.hpp"
#include "objects.hpp"
#include "xml_io.hpp"
#include "xpath.hpp"

#include <cstdio>
#include <cstring>
#include <string>

namespace pellux {
namespace {

const char* const tool_name = "pellux-citations";
const char* const tool_version = "1.3.1";

struct Settings {
    bool codes_only = false;
    bool content_only = false;
    bool show_source = false;
    bool list_input = false;
    bool omit_issue = false;
    bool quiet = false;
};

void usage() {
    show_usage({
        "Usage: pellux-citations [-acflNqh?] [<object>...]",
        "",
        "Options:",
        "  -a         Print unmatched codes",
        "  -c         Only show references in content section",
        "  -f         Print the source filename for each reference",
        "  -l         Treat input as list of CSDB objects",
        "  -N         Assume filenames omit issue info",
        "  -q         Quiet mode",
        "  -h -?      Show help/usage message",
        "  --version  Show version information",
        "  <object>   CSDB object to list references in",
    });
}

class Lister {
  public:
    explicit Lister(const Settings& settings) : settings_(settings), directory_(".") {}

    void list_references(const std::string& source);

  private:
    void report_reference(xmlNode* node, const std::string& source);
    void print_line(const std::string& source, const std::string& text);
    void report_unmatched(const std::string& source, const std::string& code);

    const Settings& settings_;
    DirectoryIndex directory_;
    std::string code_;
};

void Lister::list_references(const std::string& source) {
    static const XPathExpr content("//content|//dmlContent|//dml");
    static const XPathExpr references(
        ".//dmRef|.//refdm|.//addresdm|.//pmRef|.//refpm|.//infoEntityRef|//@infoEntityIdent|"
        "//@boardno|.//commentRef");
    XmlDoc doc = read_xml(source, XML_PARSE_NONET);
    if (!doc)
        return;
    xmlNode* context = settings_.content_only ? first_xpath_node(doc.get(), nullptr, content)
                                              : xmlDocGetRootElement(doc.get());
    XPathObject result = eval_xpath(doc.get(), context, references);
    for (xmlNode* node : nodes_of(result))
        report_reference(node, source);
}

void Lister::report_reference(xmlNode* node, const std::string& source) {
    const char* name = node_name(node);
    auto is = [name](const char* wanted) { return std::strcmp(name, wanted) == 0; };
    if (node->type == XML_ELEMENT_NODE && (is("dmRef") || is("refdm") || is("addresdm")))
        build_dm_ref_code(code_, node, settings_.omit_issue);
    else if (node->type == XML_ELEMENT_NODE && (is("pmRef") || is("refpm")))
        build_pm_ref_code(code_, node, settings_.omit_issue);
    else if (node->type == XML_ELEMENT_NODE && is("infoEntityRef"))
        build_icn_ref_code(code_, node);
    else if (node->type == XML_ELEMENT_NODE && is("commentRef"))
        build_comment_ref_code(code_, node);
    else if (node->type == XML_ATTRIBUTE_NODE && (is("infoEntityIdent") || is("boardno")))
        build_icn_ref_code(code_, node);
    else
        return;

    if (settings_.codes_only) {
        print_line(source, code_);
        return;
    }
    if (std::optional<std::string> file = directory_.find(code_))
        print_line(source, *file);
    else if (!settings_.quiet)
        report_unmatched(source, code_);
}

void Lister::print_line(const std::string& source, const std::string& text) {
    if (settings_.show_source)
        std::printf("%s: %s\n", source.c_str(), text.c_str());
    else
        std::printf("%s\n", text.c_str());
}

void Lister::report_unmatched(const std::string& source, const std::string& code) {
    // Keep the streams in order for a reader that merges them.
    std::fflush(stdout);
    if (settings_.show_source)
        print_error(tool_name, "%s: Unmatched reference: %s\n", source.c_str(), code.c_str());
    else
        print_error(tool_name, "Unmatched reference: %s\n", code.c_str());
}

} // namespace
} // namespace pellux

int citations_main(int argc, char** argv) {
    using namespace pellux;
    Settings settings;
    reset_option_parser();
    int option;
    while ((option = getopt_long(argc, argv, "qcNaflh?", version_long_options, nullptr)) != -1) {
        switch (option) {
        case 'q': settings.quiet = true; break;
        case 'c': settings.content_only = true; break;
        case 'N': settings.omit_issue = true; break;
        case 'a': settings.codes_only = true; break;
        case 'f': settings.show_source = true; break;
        case 'l': settings.list_input = true; break;
        case 0:
            show_version(tool_name, tool_version);
            std::fflush(stdout);
            return 0;
        case 'h':
        case '?':
        default:
            usage();
            std::fflush(stdout);
            return 0;
        }
    }

    Lister lister(settings);
    auto list_one = [&](const std::string& name) { lister.list_references(name); };
    if (optind < argc) {
        for (int i = optind; i < argc; ++i) {
            if (settings.list_input)
                read_list(tool_name, argv[i], list_one);
            else
                lister.list_references(argv[i]);
        }
    } else if (settings.list_input) {
        read_list(tool_name, nullptr, list_one);
    } else {
        lister.list_references("-");
    }
    std::fflush(stdout);
    xmlCleanupParser();
    return 0;
}
