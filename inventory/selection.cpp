/*
 * Orders lists of object paths and thins them out by two independent tests. One opens each object
 * and keeps those whose first inWork is "00", trying a streamed reading first and the parsed tree
 * when the stream declines. The other looks at the path text alone and relies on the order
 * sort_paths gives, since it compares a path only with the last one kept. The stream and the tree
 * must reach the same verdict, so a change to the XPath expressions needs the same change in
 * OfficialStream.
 */
#include "inventory/selection.hpp"

#include "core/base/ascii.hpp"
#include "core/run/output.hpp"
#include "core/xml/xml_io.hpp"
#include "core/xml/xpath.hpp"

#include <algorithm>

namespace pellux::inventory {

namespace {

// Compared as unsigned bytes, as strcasecmp does.
unsigned char fold(char c) {
    // Without the cast, a byte such as 0xC3 would be negative where char is signed and sort before
    // the letters instead of after them.
    return static_cast<unsigned char>(fold_ascii(c));
}

std::string_view latest_key(std::string_view path) {
    size_t slash = path.rfind('/');
    // Starting past the slash keeps an underscore in a folder name from ending the key:
    // "a_b/X_001" gives "a_b/X", not "a".
    size_t underscore = path.find('_', slash == std::string_view::npos ? 0 : slash + 1);
    return path.substr(0, underscore);
}

} // namespace

int compare_paths(std::string_view a, std::string_view b) {
    size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        unsigned char x = fold(a[i]);
        unsigned char y = fold(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // One path is a prefix of the other here, and the shorter sorts first: "X" before "X_001".
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

void sort_paths(std::vector<std::string>& paths) {
    std::stable_sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        return compare_paths(a, b) < 0;
    });
}

bool is_official_document(xmlDoc* doc, ObjectKind kind) {
    // Union terms come back in document order, so the first inWork in the file decides.
    static const XPathExpr module_in_work(
        "//dmIdent/issueInfo/@inWork|//pmIdent/issueInfo/@inWork");
    static const XPathExpr icn_in_work("//imfIdent/issueInfo/@inWork");
    if (doc == nullptr)
        return false;
    // Every kind but ICN_METADATA is looked up under dmIdent and pmIdent.
    const XPathExpr& expr = kind == ObjectKind::ICN_METADATA ? icn_in_work : module_in_work;
    return first_xpath_text(doc, nullptr, expr) == "00";
}

namespace {

// The first inWork attribute, in document order, of an issueInfo child of dmIdent or pmIdent
// (of imfIdent), as is_official_document's expression selects it.
class OfficialStream final : public StreamReading {
  public:
    explicit OfficialStream(ObjectKind kind) : icn_(kind == ObjectKind::ICN_METADATA) {}

    Build started(const StreamElement& element) override {
        // Once a value is held, later elements are ignored, so a first "01" is not replaced by a
        // later "00".
        if (in_work_ || !element.named("issueInfo"))
            return Build::NONE;
        if (icn_ ? !element.parent.named("imfIdent")
                 : !element.parent.named("dmIdent") && !element.parent.named("pmIdent"))
            return Build::NONE;
        // An issueInfo without inWork leaves the search open for the next one, because the XPath
        // selects attributes, not elements.
        if (int i = element.attribute("inWork"); i >= 0)
            in_work_ = element.attribute_value(i);
        return Build::NONE;
    }

    bool official() const { return in_work_ == "00"; }

  private:
    bool icn_;
    std::optional<std::string> in_work_;
};

} // namespace

std::optional<bool>
stream_official(ObjectKind kind,
                const std::function<Expected<StreamOutcome>(StreamReading&)>& read) {
    OfficialStream stream(kind);
    // A failed read gives a definite false, so the caller does not go on to a tree reading; only
    // USE_TREE leads there.
    Expected<StreamOutcome> outcome = read(stream);
    // A file that cannot be read or parsed is not official.
    if (!outcome)
        return false;
    if (*outcome == StreamOutcome::READ)
        return stream.official();
    return std::nullopt;
}

std::vector<std::string> official_paths(std::vector<std::string>&& paths, ObjectKind kind,
                                        const PipelineLimits& limits) {
    struct Verdict {
        bool official = false;
        std::string parser_messages;
    };
    std::vector<std::string> official;
    run_ordered<Verdict>(
        paths.size(), limits,
        [&](Worker& worker, size_t i) {
            std::optional<bool> verdict_of = stream_official(
                kind, [&](StreamReading& reading) { return worker.stream(paths[i], {}, reading); });
            if (!verdict_of) {
                // A null document yields false, so the verdict always holds a value when it is
                // dereferenced below.
                XmlDoc doc = worker.read(paths[i], {}).doc;
                verdict_of = is_official_document(doc.get(), kind);
            }
            Verdict verdict{*verdict_of, {}};
            verdict.parser_messages = worker.take_messages();
            return verdict;
        },
        [&](size_t i, Verdict& verdict) {
            print_err(verdict.parser_messages);
            // The path is moved out only here, after the worker step for the same index has
            // finished reading it.
            if (verdict.official)
                official.push_back(std::move(paths[i]));
            return true;
        });
    return official;
}

// For a/X_001, a/X_002, a/Y_001, the second overwrites the first and the third is appended,
// leaving a/X_002 and a/Y_001.
std::vector<std::string> keep_latest(std::vector<std::string>&& sorted) {
    std::vector<std::string> latest;
    for (std::string& path : sorted) {
        // The last result is always the previous entry of the list, whether it was
        // appended or overwritten.
        if (!latest.empty() && latest_key(path) == latest_key(latest.back()))
            latest.back() = std::move(path);
        else
            latest.push_back(std::move(path));
    }
    return latest;
}

} // namespace pellux::inventory
