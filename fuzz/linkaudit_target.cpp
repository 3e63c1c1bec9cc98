// The checker on fuzzed objects. The input holds a source, a target and optionally a recode
// object, joined by the input separator; they are written as files and read, registered,
// checked and written by the entry points the program runs. Checked:
// - The registry that the source phase fills (read_source on the worker, register_record on
//   the committer) keeps of each address the items an update copies: found in its copy as in
//   the whole address, the same bytes.
// - The resolver, which finds matches through its code index and updates from the registry's
//   item copies, acts exactly like the plain walk over whole copies of every registered
//   address in order (build both codes, compare, update or recode on each match): the same
//   references are valid and the updated targets serialize to the same bytes, with -u and -m.
// - A target checked from its record (check_recorded) reports what reading it again
//   (read_target) reports, and is left unchanged only where that leaves it so; the committer
//   (the run's Reporter, commit_target) takes both.
// - The checker's selection of reference elements equals libxml2's evaluation of the four
//   selection expressions.
// - Through the program's own run (run_checker), under option sets that change the per-object
//   work or the report (-c, -e, -f, -F, -l, -n, -q, -u, -m, -v, --check, --dry-run,
//   --keep-format, --repin, --baseline, --write-baseline, --format, --graph, --orphans), a
//   target it writes back holds bytes that parse again, and the findings of an invalid
//   reference come in line order.
// - The kinds that --check adds find the references that libxml2's evaluation of their
//   expressions selects, and decide internal and applicability references as the ids that
//   libxml2 selects say (the first element of an id in document order).
#include "core/csdb/codes.hpp"
#include "core/xml/element_lines.hpp"
#include "core/xml/packed_tree.hpp"
#include "core/xml/serialize.hpp"
#include "core/xml/xpath.hpp"
#include "fuzz/checker_files.hpp"
#include "fuzz/fuzz_support.hpp"
#include "fuzz/packed_tree_check.hpp"
#include "linkaudit/checker.hpp"
#include "linkaudit/driver.hpp"
#include "linkaudit/formats.hpp"
#include "linkaudit/kind_checks.hpp"
#include "linkaudit/recode.hpp"
#include "linkaudit/registry.hpp"
#include "linkaudit/selection.hpp"
#include "linkaudit/update.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

using namespace pellux;
using namespace pellux::linkaudit;

namespace {

const char* const target_name = "DMC-TARGET.XML";

bool named(const xmlNode* node, const char* a, const char* b = nullptr) {
    const char* name = node_name(node);
    return std::strcmp(name, a) == 0 || (b != nullptr && std::strcmp(name, b) == 0);
}

xmlNode* first_address(xmlDoc* doc) {
    static const XPathExpr expr("//dmAddress|//dmaddres|//pmAddress|//pmaddres");
    return first_xpath_node(doc, nullptr, expr);
}

// The reference elements the checker selects, by libxml2's own evaluation of the expressions
// that define them.
std::vector<xmlNode*> selected_references(xmlDoc* doc, bool content_only, bool external) {
    static const XPathExpr plain("//dmRef|//pmRef|//refdm[*]|//refpm");
    static const XPathExpr with_external("//dmRef|//refdm[*]|//pmRef|//refpm|//externalPubRef");
    static const XPathExpr content(
        "//content//dmRef|//content//refdm[*]|//content//pmRef|//content//refpm");
    static const XPathExpr content_external(
        "//content//dmRef|//content//refdm[*]|//content//pmRef|//content//refpm|"
        "//content//externalPubRef");
    const XPathExpr& expr =
        content_only ? (external ? content_external : content) : (external ? with_external : plain);
    XPathObject found = eval_xpath_libxml2(doc, nullptr, expr);
    return nodes_of(found);
}

// The match test of one reference against one address, built from the core builders alone.
bool plain_match(xmlNode* ref, xmlNode* address, bool external) {
    static const XPathExpr dm_ref_ident("dmRefIdent|self::refdm");
    static const XPathExpr pm_ref_ident("pmRefIdent|self::refpm");
    static const XPathExpr dm_ident("dmIdent|self::dmaddres");
    static const XPathExpr pm_ident("pmIdent|self::pmaddres");
    static const XPathExpr dm_issue(".//issueInfo|.//issno");
    static const XPathExpr dm_language(".//language");
    static const XPathExpr pm_issue("issueInfo|issno");
    std::string a, b;
    if (named(ref, "dmRef", "refdm")) {
        if (!named(address, "dmAddress", "dmaddres"))
            return false;
        bool issue = first_xpath_node(nullptr, ref, dm_issue) != nullptr;
        bool language = first_xpath_node(nullptr, ref, dm_language) != nullptr;
        build_dm_code(a, first_xpath_node(nullptr, ref, dm_ref_ident), issue, language);
        build_dm_code(b, first_xpath_node(nullptr, address, dm_ident), issue, language);
        return a == b;
    }
    if (named(ref, "pmRef", "refpm")) {
        if (!named(address, "pmAddress", "pmaddres"))
            return false;
        xmlNode* ident = first_xpath_node(nullptr, ref, pm_ref_ident);
        bool issue = first_xpath_node(nullptr, ident, pm_issue) != nullptr;
        bool language = find_child(ident, "language") != nullptr;
        build_pm_code(a, ident, issue, language);
        build_pm_code(b, first_xpath_node(nullptr, address, pm_ident), issue, language);
        return a == b;
    }
    if (external && named(ref, "externalPubRef") && named(address, "externalPubAddress")) {
        build_external_pub_code(a, find_child(ref, "externalPubRefIdent"));
        build_external_pub_code(b, find_child(address, "externalPubIdent"));
        return a == b;
    }
    return false;
}

Kind kind_of(const xmlNode* ref) {
    if (named(ref, "dmRef", "refdm"))
        return Kind::DATA_MODULE;
    if (named(ref, "pmRef", "refpm"))
        return Kind::PUB_MODULE;
    return Kind::EXTERNAL_PUB;
}

// The walk over every registered address, whole, acting on each match in registry order.
bool plain_resolve(xmlNode* ref, const std::vector<XmlNode>& wholes, const Registry& registry,
                   const CheckerSettings& settings, xmlNode* recode_address,
                   RemovedNodes& removed) {
    bool found = false;
    for (size_t i = 0; i < wholes.size(); ++i) {
        if (!plain_match(ref, wholes[i].get(), settings.check_external_pubs))
            continue;
        found = true;
        if (!settings.update_refs)
            continue;
        Kind kind = kind_of(ref);
        if (kind != Kind::EXTERNAL_PUB && recode_address != nullptr && registry.recoded(i))
            recode_reference(kind, ref, recode_address, false, removed, nullptr);
        else
            update_address_items(kind, ref, wholes[i].get(), removed, nullptr);
    }
    return found;
}

std::string serialized(xmlDoc* doc) {
    std::string bytes;
    if (!serialize_document(doc, bytes))
        bytes = "(cannot be encoded)";
    return bytes;
}

// Each invalid reference gets a reason that the registry bears out, and renders in every
// format without fault.
void check_reasons(const std::vector<Finding>& findings, const Registry& registry) {
    SarifLog log(CHECK_ALL);
    for (const Finding& finding : findings) {
        if (finding.type != FindingType::INVALID_REFERENCE)
            continue;
        InvalidReference ref = explain_invalid(finding, target_name, registry);
        const std::vector<std::string>& registered = ref.registered;
        auto listed = [&](const std::optional<std::string>& part) {
            return part &&
                   std::find(registered.begin(), registered.end(), *part) != registered.end();
        };
        FUZZ_CHECK(ref.reason != Reason::UNREGISTERED_ISSUE || !listed(ref.issue));
        FUZZ_CHECK(ref.reason != Reason::UNREGISTERED_LANGUAGE || !listed(ref.language));
        FUZZ_CHECK(ref.reason != Reason::UNKNOWN_CODE ||
                   registry.variants(finding.kind, finding.code).empty());
        // One line, whatever the names and codes hold.
        std::string line = gnu_line(ref);
        FUZZ_CHECK(line.find('\n') == line.size() - 1 && line.find('\r') == std::string::npos);
        FUZZ_CHECK(!json_line(invalid_json(ref)).empty());
        log.add(ref);
    }
    FUZZ_CHECK(!log.finish(RunSummary{}).empty());
}

// The attribute values `expr` selects that are not empty, in document order.
std::vector<std::pair<std::string, long>> values_of(xmlDoc* doc, const XPathExpr& expr) {
    std::vector<std::pair<std::string, long>> values;
    for (xmlNode* attr : nodes_of(eval_xpath_libxml2(doc, nullptr, expr))) {
        std::string value = node_content(attr).value_or("");
        if (!value.empty())
            values.push_back({value, element_line(attr->parent, {})});
    }
    return values;
}

// The internal and applicability references of the target decided against the ids libxml2
// selects; the graphics counted (no file is there to find).
void check_kinds(xmlDoc* doc) {
    if (doc == nullptr)
        return;
    CheckerSettings settings;
    settings.checks = CHECK_ALL;
    GraphicsIndex no_files;
    std::vector<std::string> ids;
    KindScan scan = scan_kinds(doc, {}, target_name, settings, no_files, settings.checks, &ids);
    static const XPathExpr id_expr("//@id");
    std::map<std::string, const xmlNode*> first;
    for (xmlNode* attr : nodes_of(eval_xpath_libxml2(doc, nullptr, id_expr)))
        first.try_emplace(node_content(attr).value_or(""), attr->parent);
    std::vector<std::string> expected_ids;
    for (const auto& [id, node] : first)
        expected_ids.push_back(id);
    FUZZ_CHECK(ids == expected_ids);

    static const XPathExpr internal_expr("//internalRef/@internalRefId|//xref/@xrefid");
    static const XPathExpr applic_expr("//@applicRefId");
    static const XPathExpr graphic_expr("//@infoEntityIdent|//@boardno|"
                                        "//infoEntityRef/@infoEntityRefIdent|"
                                        "//imfIdent/imfCode/@imfIdentIcn");
    auto internal = values_of(doc, internal_expr);
    auto applic = values_of(doc, applic_expr);
    auto graphics = values_of(doc, graphic_expr);
    FUZZ_CHECK(scan.references == internal.size() + applic.size() + graphics.size());
    size_t graphic_findings = 0;
    for (const Finding& finding : scan.findings) {
        FUZZ_CHECK(finding.reason.has_value());
        auto at = first.find(finding.code);
        switch (*finding.reason) {
        case Reason::INTERNAL_UNKNOWN_ID:
        case Reason::APPLICABILITY_UNKNOWN_ID:
            FUZZ_CHECK(at == first.end());
            break;
        case Reason::INTERNAL_WRONG_TYPE: {
            FUZZ_CHECK(at != first.end() && finding.detail == node_name(at->second));
            std::vector<std::string_view> allowed = target_type_elements(finding.type_name);
            FUZZ_CHECK(!allowed.empty() &&
                       std::find(allowed.begin(), allowed.end(), finding.detail) == allowed.end());
            break;
        }
        case Reason::APPLICABILITY_WRONG_ELEMENT:
            FUZZ_CHECK(at != first.end() && finding.detail == node_name(at->second) &&
                       finding.detail != "applic" && finding.detail != "applicRef");
            break;
        default:
            FUZZ_CHECK(finding.kind == Kind::GRAPHIC);
            ++graphic_findings;
            break;
        }
    }
    // Every applicability reference to an applic or applicRef, every internal reference to an
    // id that is there, found no fault (its type aside).
    size_t unknown = 0;
    for (const auto& list : {internal, applic}) {
        for (const auto& [value, line] : list)
            unknown += first.count(value) == 0 ? 1u : 0u;
    }
    size_t unknown_found = 0;
    for (const Finding& finding : scan.findings)
        unknown_found += finding.reason == Reason::INTERNAL_UNKNOWN_ID ||
                                 finding.reason == Reason::APPLICABILITY_UNKNOWN_ID
                             ? 1u
                             : 0u;
    FUZZ_CHECK(unknown == unknown_found);
    // With no file anywhere, only a graphic whose entity names a URI of another scheme, or
    // a file the file system happens to hold, is satisfied.
    FUZZ_CHECK(graphic_findings <= graphics.size());
}

// The invalid references of a run's findings come in line order.
void check_order(const std::vector<Finding>& findings) {
    long line = 0;
    for (const Finding& finding : findings) {
        if (finding.type != FindingType::INVALID_REFERENCE)
            continue;
        FUZZ_CHECK(finding.line >= line);
        line = finding.line;
    }
}

using Input = fuzz::CheckerInput;

// The address elements a source registers, as the checker picks them with every kind checked
// and -e: each externalPubAddress of an externalPubs root, else the first module address or,
// when there is none, the first comment address.
std::vector<xmlNode*> registered_addresses(xmlDoc* doc) {
    xmlNode* root = xmlDocGetRootElement(doc);
    if (root == nullptr)
        return {};
    static const XPathExpr external("//externalPubAddress");
    static const XPathExpr comment("//commentAddress");
    if (named(root, "externalPubs"))
        return nodes_of(eval_xpath_libxml2(doc, nullptr, external));
    xmlNode* address = first_address(doc);
    if (address == nullptr)
        address = first_xpath_node(doc, nullptr, comment);
    return address != nullptr ? std::vector<xmlNode*>{address} : std::vector<xmlNode*>{};
}

// A whole copy of `address`, its entity references expanded as the registry expands those of
// its copies: what an update copied from before the registry kept only the items.
XmlNode whole_copy(xmlNode* address) {
    XmlNode copy(xmlCopyNode(address, 1));
    if (copy)
        expand_entity_references(copy.get(), address->doc);
    return copy;
}

std::string serialized_node(xmlNode* node) {
    std::string bytes;
    if (node != nullptr && !serialize_node(node->doc, node, "", bytes))
        bytes = "(cannot be encoded)";
    return bytes;
}

// The registry's item copy of entry `i`, rebuilt from its packed form, is node for node the
// copy of the items it was packed from (`nodes`), and holds what the whole address holds: the
// items an update copies, found alike in both, each the same bytes.
void check_item_copy(const Registry& registry, size_t i, xmlNode* whole, xmlNode* nodes) {
    XmlNode rebuilt = registry.copy(i);
    if (!rebuilt)
        return; // registered without a copy: nothing copies from it
    FUZZ_CHECK(packed_check::same_tree(rebuilt.get(), nodes));
    Kind kind = address_kind(whole);
    AddressItems copied = source_items(kind, rebuilt.get());
    AddressItems original = source_items(kind, whole);
    for (size_t slot = 0; slot < copied.size(); ++slot) {
        FUZZ_CHECK((copied[slot] == nullptr) == (original[slot] == nullptr));
        FUZZ_CHECK(serialized_node(copied[slot]) == serialized_node(original[slot]));
    }
}

// The checker's registry, as the source phase fills it, against the whole addresses it was
// made from: with -u the resolver updates each reference from the registry's item copies,
// the plain walk from whole copies of the addresses, and the two targets must come out alike.
void compare_with_plain_walk(const Input& in, bool update, bool recode) {
    CheckerSettings settings;
    settings.quiet = true;
    settings.check_external_pubs = true;
    settings.update_refs = update || recode;
    // Every kind: sources register their ids and comments too, which the module references
    // must not notice.
    settings.checks = CHECK_ALL;
    if (recode)
        settings.recode_object = "DMC-RECODE.XML";
    fuzz::CheckerFiles files(in);
    Checker checker(settings);
    Reporter reporter(checker.settings(), checker.registry());
    Worker worker;
    // With -m the source is the -s object; the target registered as well stands for the
    // other objects a -d directory registers, whose matches are updated, not recoded. The
    // default run registers every operand, the target too.
    fuzz::register_object(checker, reporter, worker, files.source, recode);
    fuzz::register_object(checker, reporter, worker, files.target);
    XmlDoc source = fuzz::parse(in.source, CHECKER_READ_OPTIONS);
    XmlDoc target = fuzz::parse(in.target, CHECKER_READ_OPTIONS);
    std::vector<XmlNode> wholes, item_copies;
    for (xmlDoc* doc : {source.get(), target.get()}) {
        for (xmlNode* address : registered_addresses(doc)) {
            wholes.push_back(whole_copy(address));
            item_copies.push_back(
                copy_items(address, source_items(address_kind(address), address)));
        }
        // Any tree that belongs to no document packs, and comes back node for node.
        if (xmlNode* root = doc != nullptr ? xmlDocGetRootElement(doc) : nullptr) {
            XmlNode tree(xmlCopyNode(root, 1));
            std::optional<std::string> packed = pack_tree(tree.get());
            FUZZ_CHECK(packed && packed_check::same_tree(unpack_tree(*packed).get(), tree.get()));
        }
    }
    const Registry& registry = checker.registry();
    FUZZ_CHECK(wholes.size() == registry.size());
    for (size_t i = 0; i < registry.size(); ++i)
        check_item_copy(registry, i, wholes[i].get(), item_copies[i].get());
    if (!target)
        return;
    XmlDoc plain_target(xmlCopyDoc(target.get(), 1));
    XmlDoc recode_doc;
    if (recode)
        recode_doc = fuzz::parse(in.has_recode ? in.recode : in.source, RECODE_READ_OPTIONS);
    xmlNode* recode_address = recode_doc ? first_address(recode_doc.get()) : nullptr;

    Resolver resolver(checker.settings(), registry);
    GraphicsIndex no_files;
    KindScan kinds = scan_kinds(target.get(), {}, target_name, checker.settings(), no_files,
                                checker.settings().checks, nullptr);
    std::vector<xmlNode*> refs = selected_references(target.get(), false, true);
    std::vector<xmlNode*> plain_refs = selected_references(plain_target.get(), false, true);
    FUZZ_CHECK(refs.size() == plain_refs.size());
    // Both walks act on references that an earlier update took out of the tree as well: the
    // removed elements stay alive until both are done.
    RemovedNodes removed, plain_removed;
    std::vector<Finding> findings;
    for (size_t i = 0; i < refs.size(); ++i) {
        bool indexed = resolver.resolve_reference(refs[i], {}, recode_address, findings, removed,
                                                  nullptr) == Resolution::VALID;
        bool plain =
            plain_resolve(plain_refs[i], wholes, registry, settings, recode_address, plain_removed);
        FUZZ_CHECK(indexed == plain);
    }
    if (settings.update_refs)
        FUZZ_CHECK(serialized(target.get()) == serialized(plain_target.get()));
    TargetReport report;
    report.findings = std::move(findings);
    resolver.resolve_kinds(kinds, report);
    check_order(report.findings);
    check_reasons(report.findings, registry);
}

bool same_finding(const Finding& a, const Finding& b) {
    return std::tie(a.type, a.kind, a.code, a.full_code, a.with_issue, a.with_language, a.line,
                    a.issue, a.language, a.reason, a.detail, a.type_name) ==
           std::tie(b.type, b.kind, b.code, b.full_code, b.with_issue, b.with_language, b.line,
                    b.issue, b.language, b.reason, b.detail, b.type_name);
}

// A target checked from the references recorded while it was registered reports what it
// reports when it is read again, and in update mode is left unchanged only where reading it
// again leaves it so: the promise that lets the target phase skip reading it.
void compare_record_with_reading(const Input& in, const CheckerSettings& settings) {
    fuzz::CheckerFiles files(in);
    Checker checker(settings);
    Reporter reporter(checker.settings(), checker.registry());
    Worker worker;
    fuzz::register_object(checker, reporter, worker, files.source, false, true);
    std::optional<RecordedReferences> refs =
        fuzz::register_object(checker, reporter, worker, files.target, false, true);
    if (!refs)
        return;
    std::optional<TargetReport> recorded = checker.check_recorded(worker, files.target, *refs);
    if (!recorded)
        return; // an update would change the target: it is read again
    TargetReport read = checker.read_target(worker, files.target);
    FUZZ_CHECK(recorded->checked == read.checked);
    FUZZ_CHECK(recorded->resolution == read.resolution);
    FUZZ_CHECK(recorded->findings.size() == read.findings.size());
    for (size_t i = 0; i < read.findings.size() && i < recorded->findings.size(); ++i)
        FUZZ_CHECK(same_finding(recorded->findings[i], read.findings[i]));
    if (settings.update_refs && read.resolution != Resolution::FAIL)
        FUZZ_CHECK(recorded->unchanged && read.unchanged);
    for (TargetReport* report : {&*recorded, &read}) {
        reporter.target(*report);
        FUZZ_CHECK(checker.commit_target(*report) == (report->resolution != Resolution::FAIL));
    }
    checker.finish_writes();
}

// One option set through the program's own run (the driver's source and target phases on one
// worker): a target it writes back holds bytes that parse again.
void run_tool(const Input& in, CheckerSettings settings) {
    fuzz::CheckerFiles files(in);
    std::vector<std::string> operands = {files.source, files.target};
    if (settings.source_object) {
        settings.source_object = files.source;
        operands = {files.target};
    }
    if (settings.recode_object)
        settings.recode_object = files.recode;
    run_checker(settings, operands);
    std::string written = fuzz::read_object(files.target);
    if (settings.update_refs && written != in.target)
        FUZZ_CHECK(fuzz::parse(written, CHECKER_READ_OPTIONS) != nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setup();
    Input in = fuzz::split_checker_input(data, size);

    // The checker's own selection walk picks what the expressions pick, in the same order.
    XmlDoc target = fuzz::parse(in.target, CHECKER_READ_OPTIONS);
    for (int bits = 0; bits < 4; ++bits) {
        bool content_only = (bits & 1) != 0, external = (bits & 2) != 0;
        FUZZ_CHECK(select_references(target.get(), content_only, external) ==
                   selected_references(target.get(), content_only, external));
    }

    check_kinds(target.get());

    compare_with_plain_walk(in, false, false);
    compare_with_plain_walk(in, true, false);
    compare_with_plain_walk(in, true, true);

    CheckerSettings update; // -u -e -v
    update.update_refs = update.check_external_pubs = update.verbose = true;
    run_tool(in, update);
    compare_record_with_reading(in, update);

    CheckerSettings recode = update; // -m <object> -s <source> -v
    recode.check_external_pubs = false;
    recode.recode_object = "DMC-RECODE.XML";
    recode.source_object = "DMC-SOURCE.XML";
    run_tool(in, recode);

    CheckerSettings listing; // -c -e -l -n -F -u --check=all
    listing.content_only = listing.check_external_pubs = listing.show_filename = true;
    listing.fail_on_invalid = listing.update_refs = true;
    listing.list_mode = ListMode::LIST_REFS;
    listing.checks = CHECK_ALL;
    run_tool(in, listing);
    compare_record_with_reading(in, listing);

    CheckerSettings files; // -f -c -u --check=all and the error messages of -q off
    files.list_mode = ListMode::LIST_FILES;
    files.content_only = files.update_refs = true;
    files.checks = CHECK_ALL;
    run_tool(in, files);

    CheckerSettings errors; // no option: error messages
    run_tool(in, errors);
    compare_record_with_reading(in, errors);

    CheckerSettings kinds; // --check=graphics,internal,fragments,applicability,comments -F
    kinds.checks = ADDED_CHECKS;
    kinds.fail_on_invalid = true;
    run_tool(in, kinds);
    compare_record_with_reading(in, kinds);

    // -u -e -v --dry-run --keep-format --repin=stale,official --format=gnu
    CheckerSettings preview = update;
    preview.dry_run = preview.keep_format = true;
    preview.repin = Repin{Repin::STALE, true};
    preview.report.format = Format::GNU;
    run_tool(in, preview);

    // --check=all --format=sarif --write-baseline FILE, then --baseline FILE --format=json
    // --summary
    CheckerSettings known;
    known.checks = CHECK_ALL;
    known.report.format = Format::SARIF;
    known.write_baseline = fuzz::checker_folder() + "baseline";
    run_tool(in, known);
    known.baseline = known.write_baseline;
    known.write_baseline.reset();
    known.report.format = Format::JSON;
    known.report.summary = true;
    run_tool(in, known);

    CheckerSettings page; // --check=all --format=html
    page.checks = CHECK_ALL;
    page.report.format = Format::HTML;
    run_tool(in, page);

    CheckerSettings graph; // --graph --check=all (DOT), then --orphans --format=json
    graph.checks = CHECK_ALL;
    graph.query = Query::GRAPH;
    graph.report.format = Format::DOT;
    run_tool(in, graph);
    graph.query = Query::ORPHANS;
    graph.report.format = Format::JSON;
    run_tool(in, graph);
    return 0;
}
