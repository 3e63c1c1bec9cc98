#include "linkaudit/resolver.hpp"

#include "core/csdb/element_names.hpp"
#include "core/xml/element_lines.hpp"
#include "core/xml/xpath.hpp"
#include "linkaudit/item_form.hpp"
#include "linkaudit/recode.hpp"
#include "linkaudit/update.hpp"
#include "linkaudit/vocabulary.hpp"

#include <fnmatch.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

namespace pellux::linkaudit {
namespace {

// A finding of an update or recoding: its kind and the code it names.
Finding change(FindingType type, Kind kind, const std::string& code) {
    Finding finding;
    finding.type = type;
    finding.kind = kind;
    finding.code = code;
    return finding;
}

// The invalid-reference finding of a reference whose identity is `id`.
Finding invalid_finding(const ReferenceIdentity& id, long line) {
    Finding finding;
    finding.kind = id.kind;
    finding.code = id.bare;
    finding.full_code = id.code;
    finding.with_issue = id.switches.with_issue;
    finding.with_language = id.switches.with_language;
    finding.line = line;
    finding.issue = id.issue;
    finding.language = id.language;
    return finding;
}

// Issues ("001-00") in order: by issue number, then by in-work number, each by its value
// where both are numbers of the same form.
bool issue_before(std::string_view a, std::string_view b) {
    auto parts = [](std::string_view issue) {
        size_t dash = issue.find('-');
        return std::pair(issue.substr(0, dash), dash == std::string_view::npos
                                                    ? std::string_view()
                                                    : issue.substr(dash + 1));
    };
    auto before = [](std::string_view x, std::string_view y) {
        if (x.size() != y.size())
            return x.size() < y.size();
        return x < y;
    };
    auto [a_number, a_work] = parts(a);
    auto [b_number, b_work] = parts(b);
    if (a_number != b_number)
        return before(a_number, b_number);
    return before(a_work, b_work);
}

// Points the reference `ref` of `kind` at `issue` ("002-00"): its issue element (issueInfo or
// issno, in the reference's own vocabulary) is replaced by one that names it, so that
// --keep-format writes it anew as any replaced element.
void repin_reference(Kind kind, xmlNode* ref, const std::string& issue, RemovedNodes& removed,
                     ReplacementObserver* observer) {
    static const XPathExpr lookup(ISSUE_LOOKUP);
    xmlNode* old = first_xpath_node(nullptr, reference_ident(kind, ref), lookup);
    if (old == nullptr)
        return;
    XmlNode pinned(xmlCopyNode(old, 1));
    if (!pinned)
        return;
    size_t dash = issue.find('-');
    std::string number = issue.substr(0, dash);
    std::string in_work = dash == std::string::npos ? std::string() : issue.substr(dash + 1);
    Vocabulary vocabulary = ISSUE.older_name(old) ? Vocabulary::OLDER : Vocabulary::CURRENT;
    xmlSetProp(pinned.get(), to_xml(ISSUE_NUMBER.in(vocabulary)), to_xml(number.c_str()));
    // An issno without inwork stands for in-work 00, and keeps standing for it.
    if (vocabulary == Vocabulary::CURRENT || get_prop(old, IN_WORK.older) || in_work != "00")
        xmlSetProp(pinned.get(), to_xml(IN_WORK.in(vocabulary)), to_xml(in_work.c_str()));
    replace_node(old, pinned.get(), removed, observer);
}

} // namespace

Resolver::Resolver(const CheckerSettings& settings, const Registry& registry)
    : settings_(settings), registry_(registry) {}

bool Resolver::searchable(const ReferenceIdentity& id) const {
    return id.kind == Kind::DATA_MODULE || id.kind == Kind::PUB_MODULE ||
           (id.kind == Kind::EXTERNAL_PUB && settings_.check_external_pubs);
}

bool Resolver::excluded(const ReferenceIdentity& id) const {
    for (const std::string& pattern : settings_.exclude_patterns) {
        if (fnmatch(pattern.c_str(), id.bare.c_str(), 0) == 0)
            return true;
    }
    return false;
}

bool Resolver::matches(const ReferenceIdentity& id) const {
    return searchable(id) && registry_.find(id.kind, id.switches, id.code, 0) != Registry::NPOS;
}

// The walk visits the matching entries by lookup instead of comparing the reference with
// every entry in turn, and gives the same answer: an entry matches when it is of the
// reference's kind and its code, built with the reference's switches, equals the
// reference's code under them. The index holds, for each kind and each of the four switch
// combinations, every entry's code under it, and entries never change, so the lookup
// yields exactly the positions the full walk would match, in ascending order. Only acting
// on a match can change the reference (matching itself reads only), so after each action
// the reference's code and switches are built again from its new state and the search
// goes on after the position just acted on, as the full walk compares the changed
// reference with the entries that follow. Kinds never cross, so only the reference's own
// kind is looked up.
std::optional<std::string> Resolver::repinned_issue(const ReferenceIdentity& id) const {
    if (!settings_.repin || !id.issue)
        return std::nullopt;
    // The registered issues of the reference's code in its language (in any, where it names
    // none).
    bool registered = false;
    std::optional<std::string_view> latest;
    for (const Registry::Variant& variant : registry_.variants(id.kind, id.bare)) {
        if (variant.issue.size() < 2)
            continue;
        if (id.language &&
            variant.language.substr(std::min<size_t>(1, variant.language.size())) != *id.language)
            continue;
        std::string_view issue = variant.issue.substr(1);
        registered = registered || issue == *id.issue;
        if (settings_.repin->official && !issue.ends_with("-00"))
            continue;
        if (!latest || issue_before(*latest, issue))
            latest = issue;
    }
    if (!latest || *latest == *id.issue)
        return std::nullopt;
    bool stale = settings_.repin->what == Repin::STALE && issue_before(*id.issue, *latest);
    if (registered && !stale)
        return std::nullopt;
    return std::string(*latest);
}

Resolution Resolver::resolve_reference(xmlNode* ref, const ElementLines& lines,
                                       xmlNode* recode_address, std::vector<Finding>& findings,
                                       RemovedNodes& removed, ReplacementObserver* observer) const {
    ReferenceIdentity id = identify_reference(ref);
    if (excluded(id))
        return Resolution::EXCLUDED;
    if (settings_.update_refs) {
        if (std::optional<std::string> issue = repinned_issue(id)) {
            Finding pinned = change(FindingType::REPINNED_REFERENCE, id.kind, id.bare);
            pinned.issue = id.issue;
            pinned.full_code = *issue;
            findings.push_back(std::move(pinned));
            repin_reference(id.kind, ref, *issue, removed, observer);
            id = identify_reference(ref);
        }
    }
    // Without updates the reference stays as it is: one match decides.
    if (!settings_.update_refs)
        return matches(id) ? Resolution::VALID : invalid(id, element_line(ref, lines), findings);
    bool found = *walk_matches(id, [&](size_t position) {
        update_reference(id, ref, position, recode_address, findings, removed, observer);
        id = identify_reference(ref);
        return true;
    });
    if (found)
        return Resolution::VALID;
    return invalid(id, element_line(ref, lines), findings);
}

template <class Act>
std::optional<bool> Resolver::walk_matches(const ReferenceIdentity& id, Act&& act) const {
    bool found = false;
    size_t from = 0;
    while (searchable(id)) {
        size_t position = registry_.find(id.kind, id.switches, id.code, from);
        if (position == Registry::NPOS)
            break;
        found = true;
        if (!act(position))
            return std::nullopt;
        from = position + 1;
    }
    return found;
}

bool Resolver::note(Resolution r, TargetReport& report) const {
    if (r == Resolution::EXCLUDED) {
        ++report.excluded;
        return false;
    }
    ++report.references;
    if (r == Resolution::FAIL) {
        report.resolution = r;
        return true;
    }
    if (r == Resolution::INVALID) {
        report.resolution = r;
        return settings_.list_mode == ListMode::LIST_FILES;
    }
    return false;
}

Resolution Resolver::resolve_references(const std::vector<xmlNode*>& refs,
                                        const ElementLines& lines, xmlNode* recode_address,
                                        TargetReport& report, ReplacementObserver* observer) const {
    // Destroyed when the last reference is done, before the caller frees the document.
    RemovedNodes removed;
    for (xmlNode* ref : refs) {
        if (removed.size() > 0 && !in_tree(ref))
            continue;
        Resolution r =
            settings_.update_refs
                ? resolve_reference(ref, lines, recode_address, report.findings, removed, observer)
                : resolve_plain(identify_reference(ref), element_line(ref, lines), report);
        if (note(r, report))
            break;
    }
    if (const Result& writable = removed.writable(); !writable)
        report.unwritable = writable.reason();
    return report.resolution;
}

Resolution Resolver::resolve_recorded(const RecordedReferences& refs, TargetReport& report) const {
    for (size_t i = 0; i < refs.size(); ++i) {
        if (note(resolve_plain(refs.identity(i), refs.line(i), report), report))
            break;
    }
    return report.resolution;
}

Resolution Resolver::resolve_plain(ReferenceIdentity id, long line, TargetReport& report) const {
    // An excluded reference is unchecked, and no query sees it either.
    if (excluded(id))
        return Resolution::EXCLUDED;
    if (settings_.query == Query::NONE)
        return matches(id) ? Resolution::VALID : invalid(id, line, report.findings);
    ResolvedReference& resolved = report.resolved.emplace_back();
    resolved.line = line;
    walk_matches(id, [&](size_t position) {
        resolved.cited.push_back(static_cast<uint32_t>(position));
        return true;
    });
    Resolution r = resolved.cited.empty() ? invalid(id, line, report.findings) : Resolution::VALID;
    resolved.id = std::move(id);
    return r;
}

// The walk of resolve_reference over the matching entries, with the update of each match
// judged by the recorded items instead of made: an update that changes nothing leaves the
// reference's identity as it is, so the search goes on with the same code.
bool Resolver::resolve_recorded_updates(const RecordedReferences& refs,
                                        TargetReport& report) const {
    for (size_t i = 0; i < refs.size(); ++i) {
        ReferenceIdentity id = refs.identity(i);
        if (excluded(id)) {
            note(Resolution::EXCLUDED, report);
            continue;
        }
        // A reference to be re-pinned changes.
        if (repinned_issue(id))
            return false;
        std::optional<bool> found = walk_matches(id, [&](size_t position) {
            report.findings.push_back(change(FindingType::UPDATED_REFERENCE, id.kind, id.code));
            // Entries prepared without forms (none in a run that records) mean reading.
            std::optional<ItemFormViews> forms = registry_.forms(position);
            if (!forms)
                return false;
            // Each item the reference has must have its form in what the entry gives it: an
            // entry of the other vocabulary than the reference's gives its items translated.
            std::optional<ItemForms> translated;
            if (registry_.vocabulary(position) != id.vocabulary) {
                translated = registry_.translated_forms(position, likeness_of(settings_));
                if (!translated)
                    return false;
            }
            for (size_t slot = 0; slot < forms->size(); ++slot) {
                if ((refs.item_mask(i) & (1u << slot)) == 0)
                    continue;
                bool same = translated ? (*translated)[slot] == refs.item_form(i, slot)
                                       : (*forms)[slot] == refs.item_form(i, slot);
                if (!same)
                    return false;
            }
            return true;
        });
        if (!found)
            return false;
        Resolution r = *found ? Resolution::VALID : invalid(id, refs.line(i), report.findings);
        if (note(r, report))
            break;
    }
    return true;
}

std::optional<Finding> Resolver::decide_pending(const PendingReference& ref) const {
    Finding finding = invalid_finding(ref.id, ref.line);
    finding.kind = ref.fragment.empty() ? Kind::COMMENT : Kind::FRAGMENT;
    if (ref.fragment.empty()) {
        if (registry_.find(Kind::COMMENT, ref.id.switches, ref.id.code, 0) != Registry::NPOS)
            return std::nullopt;
        finding.reason = Reason::COMMENT_UNREGISTERED;
        return finding;
    }
    // A fragment is there when one of the objects that the reference matches holds it; a
    // reference that matches none is the module references' to report.
    bool matched = false;
    bool held = false;
    walk_matches(ref.id, [&](size_t position) {
        matched = true;
        held = registry_.holds_id(position, ref.fragment);
        return !held;
    });
    if (!matched || held)
        return std::nullopt;
    finding.reason = Reason::FRAGMENT_UNKNOWN_ID;
    finding.detail = ref.fragment;
    finding.type_name = kind_word(ref.id.kind);
    return finding;
}

void Resolver::resolve_kinds(const KindScan& scan, TargetReport& report) const {
    std::vector<Finding> found = scan.findings;
    for (const PendingReference& ref : scan.pending.all()) {
        if (std::optional<Finding> finding = decide_pending(ref))
            found.push_back(std::move(*finding));
    }
    report.references += scan.references + scan.pending.size();
    if (found.empty())
        return;
    std::stable_sort(found.begin(), found.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    // Into document order among the invalid module references (updates and recodings stay
    // where they are, before the invalid reference that follows them).
    std::vector<Finding> merged;
    merged.reserve(report.findings.size() + found.size());
    auto next = found.begin();
    for (Finding& finding : report.findings) {
        if (finding.type == FindingType::INVALID_REFERENCE) {
            for (; next != found.end() && next->line < finding.line; ++next)
                merged.push_back(std::move(*next));
        }
        merged.push_back(std::move(finding));
    }
    for (; next != found.end(); ++next)
        merged.push_back(std::move(*next));
    // The first invalid reference in document order stops what it stops.
    auto first = std::find_if(merged.begin(), merged.end(), [](const Finding& f) {
        return f.type == FindingType::INVALID_REFERENCE;
    });
    if (settings_.fail_on_invalid) {
        merged.erase(first + 1, merged.end());
        report.resolution = Resolution::FAIL;
    } else {
        if (settings_.list_mode == ListMode::LIST_FILES)
            merged.erase(std::remove_if(first + 1, merged.end(),
                                        [](const Finding& f) {
                                            return f.type == FindingType::INVALID_REFERENCE;
                                        }),
                         merged.end());
        report.resolution = Resolution::INVALID;
    }
    report.findings = std::move(merged);
}

// -m moves the references to the -s object. A reference that matches another registered
// object (with -d, every object of the directory is registered too) only gets the plain
// update from it: recoding it as well would point every valid reference of the directory at
// the -m object.
void Resolver::update_reference(const ReferenceIdentity& id, xmlNode* ref, size_t position,
                                xmlNode* recode_address, std::vector<Finding>& findings,
                                RemovedNodes& removed, ReplacementObserver* observer) const {
    findings.push_back(change(FindingType::UPDATED_REFERENCE, id.kind, id.code));
    if (id.kind != Kind::EXTERNAL_PUB && recode_address != nullptr && registry_.recoded(position)) {
        if (std::optional<std::string> code = recode_reference(
                id.kind, ref, recode_address, settings_.verbose, removed, observer))
            findings.push_back(change(FindingType::RECODED_REFERENCE, id.kind, *code));
    } else {
        // The entry's items are rebuilt for this reference; what watches the replacements
        // may still copy from them once the target's references are all resolved.
        XmlNode source = registry_.copy(position);
        update_address_items(id.kind, ref, source.get(), removed, observer);
        if (source && observer != nullptr)
            observer->hold(std::move(source));
    }
}

Resolution Resolver::invalid(const ReferenceIdentity& id, long line,
                             std::vector<Finding>& findings) const {
    findings.push_back(invalid_finding(id, line));
    return settings_.fail_on_invalid ? Resolution::FAIL : Resolution::INVALID;
}

} // namespace pellux::linkaudit
