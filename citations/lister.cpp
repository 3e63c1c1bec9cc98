#include "citations/lister.hpp"

#include "citations/citations.hpp"
#include "core/csdb/codes.hpp"
#include "core/csdb/element_names.hpp"
#include "core/csdb/streamed_codes.hpp"
#include "core/run/frame.hpp"
#include "core/run/output.hpp"
#include "core/xml/xml_io.hpp"
#include "core/xml/xpath.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

namespace pellux::citations {
namespace {

// Both expressions are unions of plain steps, answered by the direct tree walk from their
// parsed form, which evaluation only reads: one copy serves every worker.
const XPathExpr& content_expr() {
    static const XPathExpr expr(CONTENT_LOOKUP);
    return expr;
}

// Element references below the context node; ICN attributes anywhere in the document,
// whatever the context.
const XPathExpr& references_expr() {
    static const XPathExpr expr(CITATIONS_LOOKUP);
    return expr;
}

// The folders that lookups go through: none with -a, which looks nothing up.
SearchPath search_path(const CitationSettings& settings, const std::string& directory) {
    if (settings.codes_only)
        return SearchPath();
    SearchPath path(directory);
    for (const auto& [folder, recursive] : settings.search)
        path.add(folder, recursive);
    return path;
}

} // namespace

// An object's references as they are found, into its result: a code met again takes the
// place it was given the first time, without a lookup.
class CitationList {
  public:
    CitationList(const ReferenceLister& lister, ObjectCitations& out)
        : lister_(lister), out_(out) {}

    void add(std::string code) { out_.places.push_back(place_of(std::move(code))); }
    // A reference whose code is known later (set()): its place in the document's order.
    size_t hold() {
        out_.places.push_back(UNSET);
        ++unset_;
        return out_.places.size() - 1;
    }
    void set(size_t held, std::string code) {
        out_.places[held] = place_of(std::move(code));
        --unset_;
    }
    // A reference held and never set cites the empty code, which names nothing.
    void settle() {
        for (size_t i = 0; unset_ > 0 && i < out_.places.size(); ++i) {
            if (out_.places[i] == UNSET) {
                out_.places[i] = place_of("");
                --unset_;
            }
        }
    }
    void clear() {
        out_.places.clear();
        out_.cited.clear();
        known_.clear();
        unset_ = 0;
    }

  private:
    uint32_t place_of(std::string code) {
        auto [at, added] = known_.try_emplace(code, static_cast<uint32_t>(out_.cited.size()));
        if (added)
            out_.cited.push_back(lister_.cited(std::move(code)));
        return at->second;
    }

    static constexpr uint32_t UNSET = UINT32_MAX;

    const ReferenceLister& lister_;
    ObjectCitations& out_;
    std::unordered_map<std::string, uint32_t> known_;
    size_t unset_ = 0;
};

ReferenceLister::ReferenceLister(const CitationSettings& settings, const std::string& directory)
    : settings_(settings), directory_(search_path(settings, directory)) {
    // Compiled here, before any worker lists.
    content_expr();
    references_expr();
}

namespace {

// What an element of the lister's selection is, by its name.
enum class Cited { NONE, DATA_MODULE, PUB_MODULE, ICN, COMMENT };

// The names of the element references, by their first byte: most elements of a document are
// none, and a name's first byte tells most of them (each of seven names compared in turn was
// a tenth of what the streamed listing did).
class CitedNames {
  public:
    CitedNames() {
        for (const char* name : DATA_MODULE_CITATIONS)
            add(name, Cited::DATA_MODULE);
        add(PUB_MODULE_CITATION.current, Cited::PUB_MODULE);
        add(PUB_MODULE_CITATION.older, Cited::PUB_MODULE);
        add(ICN_REFERENCE, Cited::ICN);
        add(COMMENT_REFERENCE, Cited::COMMENT);
    }

    // What the element `name` is, as the selection's name tests take it (in no namespace).
    Cited of(const StreamName& name) const {
        if (name.uri != nullptr || name.prefix != nullptr)
            return Cited::NONE;
        for (const auto& [wanted, cited] : by_first_[name.localname[0]]) {
            if (std::strcmp(reinterpret_cast<const char*>(name.localname), wanted) == 0)
                return cited;
        }
        return Cited::NONE;
    }

  private:
    void add(const char* name, Cited cited) {
        by_first_[static_cast<unsigned char>(name[0])].emplace_back(name, cited);
    }

    std::array<std::vector<std::pair<const char*, Cited>>, 256> by_first_;
};

const CitedNames& cited_names() {
    static const CitedNames names;
    return names;
}

// Whether the name `name` is `wanted`, its first byte compared before the call.
bool same_name(const xmlChar* name, const char* wanted) {
    return name[0] == static_cast<xmlChar>(wanted[0]) &&
           std::strcmp(reinterpret_cast<const char*>(name), wanted) == 0;
}

} // namespace

// The references an object's stream shows, in the order of the tree reading's selection:
// an element before its attributes, those in their order, then what lies below it. Nothing is
// built: each element reference's code is read from the events below it.
class CitationStream final : public StreamReading {
  public:
    CitationStream(const ReferenceLister& lister, CitationList& out)
        : lister_(lister), out_(out), codes_(lister.settings_.omit_issue) {}

    Build started(const StreamElement& element) override {
        codes_.started(element);
        // (in_context follows the context element of -c: it sees every element.)
        if (in_context(element)) {
            // Its code is known once it ends; its place is taken now.
            switch (cited_names().of(element.name)) {
            case Cited::NONE:
                break;
            case Cited::DATA_MODULE:
                codes_.begin(element, CodeKind::DATA_MODULE, out_.hold());
                break;
            case Cited::PUB_MODULE:
                codes_.begin(element, CodeKind::PUB_MODULE, out_.hold());
                break;
            case Cited::ICN:
                out_.add(streamed_icn_code(element));
                break;
            case Cited::COMMENT:
                codes_.begin(element, CodeKind::COMMENT, out_.hold());
                break;
            }
        }
        // ICN attributes count anywhere in the document.
        for (int i = 0; i < element.attribute_count; ++i) {
            const xmlChar* const* a = element.attributes + 5 * i;
            if (a[1] == nullptr &&
                (same_name(a[0], ICN_ATTRIBUTE.current) || same_name(a[0], ICN_ATTRIBUTE.older)))
                out_.add(element.attribute_value(i));
        }
        return Build::NONE;
    }

    void ended(const StreamName&, size_t depth) override {
        codes_.ended(depth,
                     [&](size_t held, std::string code) { out_.set(held, std::move(code)); });
    }
    void text(const xmlChar* text, int length) override { codes_.text(text, length); }
    void cdata(const xmlChar* text, int length) override { codes_.text(text, length); }
    void reference(const xmlChar* name) override { codes_.reference(name); }

  private:
    // Element references count below the context element: the root, or with -c the first
    // content, dmlContent or dml element.
    bool in_context(const StreamElement& element) {
        if (!lister_.settings_.content_only)
            return element.depth > 1;
        if (context_depth_ == 0) {
            if (!context_seen_ && named_any(element, CONTENT_ELEMENTS)) {
                context_seen_ = true;
                context_depth_ = element.depth;
            }
            return false;
        }
        if (element.depth > context_depth_)
            return true;
        // The context element has ended; no later one takes its place.
        context_depth_ = 0;
        return in_context(element);
    }

    template <size_t N>
    static bool named_any(const StreamElement& element, const char* const (&names)[N]) {
        return std::any_of(std::begin(names), std::end(names),
                           [&](const char* name) { return element.named(name); });
    }

    const ReferenceLister& lister_;
    CitationList& out_;
    StreamedCodes codes_;
    bool context_seen_ = false;
    size_t context_depth_ = 0;
};

ObjectCitations ReferenceLister::list_references(Worker& worker, const std::string& source) const {
    std::optional<ObjectCitations> streamed = list_stream(source, [&](StreamReading& reading) {
        return worker.stream(source, {.parser = XML_PARSE_NONET}, reading);
    });
    ObjectCitations result;
    if (streamed) {
        result = std::move(*streamed);
    } else {
        ReadDocument read = worker.read(source, {.parser = XML_PARSE_NONET});
        result = list_document(read.doc.get(), source);
        if (!read.doc)
            result.read_failure = read.outcome.reason();
    }
    result.parser_messages = worker.take_messages();
    return result;
}

std::optional<ObjectCitations> ReferenceLister::list_stream(
    const std::string& source,
    const std::function<Expected<StreamOutcome>(StreamReading&)>& read) const {
    ObjectCitations result;
    result.source = source;
    CitationList list(*this, result);
    CitationStream stream(*this, list);
    Expected<StreamOutcome> outcome = read(stream);
    if (!outcome) {
        list.clear();
        result.read_failure = outcome.reason();
        return result;
    }
    switch (*outcome) {
    case StreamOutcome::READ:
        list.settle();
        result.readable = true;
        return result;
    case StreamOutcome::USE_TREE:
        break;
    }
    return std::nullopt;
}

ObjectCitations ReferenceLister::list_document(xmlDoc* doc, const std::string& source) const {
    ObjectCitations result;
    result.source = source;
    if (doc == nullptr)
        return result;
    result.readable = true;
    xmlNode* context = settings_.content_only ? first_xpath_node(doc, nullptr, content_expr())
                                              : xmlDocGetRootElement(doc);
    XPathObject found = eval_xpath(doc, context, references_expr());
    CitationList list(*this, result);
    for (xmlNode* node : nodes_of(found)) {
        if (std::optional<std::string> code = code_of(node))
            list.add(std::move(*code));
    }
    return result;
}

std::optional<std::string> ReferenceLister::code_of(xmlNode* node) const {
    const char* name = node_name(node);
    auto is = [name](const char* wanted) {
        return wanted != nullptr && std::strcmp(name, wanted) == 0;
    };
    const bool element = node->type == XML_ELEMENT_NODE;
    std::string code;
    if (element &&
        std::any_of(std::begin(DATA_MODULE_CITATIONS), std::end(DATA_MODULE_CITATIONS), is))
        build_dm_ref_code(code, node, settings_.omit_issue);
    else if (PUB_MODULE_CITATION.name(node))
        build_pm_ref_code(code, node, settings_.omit_issue);
    else if (element && is(ICN_REFERENCE))
        build_icn_ref_code(code, node);
    else if (element && is(COMMENT_REFERENCE))
        build_comment_ref_code(code, node);
    else if (node->type == XML_ATTRIBUTE_NODE &&
             (is(ICN_ATTRIBUTE.current) || is(ICN_ATTRIBUTE.older)))
        build_icn_ref_code(code, node);
    else
        return std::nullopt;
    return code;
}

Citation ReferenceLister::cited(std::string code) const {
    Citation citation{std::move(code), std::nullopt};
    // An empty code (an empty infoEntityIdent or boardno) names no object; as a prefix it
    // would match the first entry read, usually ".".
    if (!settings_.codes_only && !citation.code.empty())
        citation.file = directory_.find(citation.code);
    return citation;
}

void print_citations(const ObjectCitations& result, const CitationSettings& settings) {
    if (!result.parser_messages.empty())
        print_err(result.parser_messages);
    // What begins each line, made once for the object's lines.
    const std::string prefix = settings.show_source ? shown_on_out(result.source) + ": " : "";
    std::string line;
    for (size_t i = 0; i < result.size(); ++i) {
        const Citation& citation = result[i];
        const std::string* text = settings.codes_only ? &citation.code
                                  : citation.file     ? &*citation.file
                                                      : nullptr;
        // On a terminal a name or code cannot end the line early (core/run/output.hpp).
        if (text != nullptr) {
            line.assign(prefix);
            line.append(shown_on_out(*text)).push_back('\n');
            print_out(line);
        } else if (!settings.quiet) {
            // The lines before it come first where both streams reach one place.
            StandardStreams::get().order_streams();
            if (settings.show_source)
                print_error(TOOL_NAME, "%s: Unmatched reference: %s\n",
                            shown_on_err(result.source).c_str(),
                            shown_on_err(citation.code).c_str());
            else
                print_error(TOOL_NAME, "Unmatched reference: %s\n",
                            shown_on_err(citation.code).c_str());
        }
    }
}

} // namespace pellux::citations
