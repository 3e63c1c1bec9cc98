#include "linkaudit/resolver.hpp"

#include "core/xml_io.hpp"
#include "linkaudit/item_form.hpp"
#include "linkaudit/recode.hpp"
#include "linkaudit/update.hpp"

#include <fnmatch.h>

#include <algorithm>
#include <optional>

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
Resolution Resolver::resolve_reference(xmlNode* ref, const RecodeAddress& recode,
                                       std::vector<Finding>& findings,
                                       RemovedNodes& removed) const {
    ReferenceIdentity id = identify_reference(ref);
    if (excluded(id))
        return Resolution::EXCLUDED;
    // Without updates the reference stays as it is: one match decides.
    if (!settings_.update_refs)
        return matches(id) ? Resolution::VALID : invalid(id, element_line(ref), findings);
    bool found = *walk_matches(id, [&](size_t position) {
        update_reference(id, ref, position, recode, findings, removed);
        id = identify_reference(ref);
        return true;
    });
    if (found)
        return Resolution::VALID;
    return invalid(id, element_line(ref), findings);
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
                                        const RecodeAddress& recode, TargetReport& report) const {
    // Destroyed when the last reference is done, before the caller frees the document.
    RemovedNodes removed;
    for (xmlNode* ref : refs) {
        if (removed.size() > 0 && !in_tree(ref))
            continue;
        Resolution r = settings_.update_refs
                           ? resolve_reference(ref, recode, report.findings, removed)
                           : resolve_plain(identify_reference(ref), element_line(ref), report);
        if (note(r, report))
            break;
    }
    if (!removed.refused().empty())
        report.unwritable = removed.refused();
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
        std::optional<bool> found = walk_matches(id, [&](size_t position) {
            report.findings.push_back(change(FindingType::UPDATED_REFERENCE, id.kind, id.code));
            // Entries prepared without forms (none in a run that records) mean reading.
            const ItemForms* forms = registry_.forms(position, id.vocabulary);
            return forms != nullptr && same_forms(refs.item_forms(i), refs.item_mask(i), *forms);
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
    for (const PendingReference& ref : scan.pending) {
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
                                const RecodeAddress& recode, std::vector<Finding>& findings,
                                RemovedNodes& removed) const {
    findings.push_back(change(FindingType::UPDATED_REFERENCE, id.kind, id.code));
    // Each copies from the address written in the reference's own vocabulary.
    if (id.kind != Kind::EXTERNAL_PUB && recode.address != nullptr && registry_.moved(position)) {
        if (std::optional<std::string> code = recode_reference(
                id.kind, ref, recode.for_reference(ref), settings_.verbose, removed))
            findings.push_back(change(FindingType::RECODED_REFERENCE, id.kind, *code));
    } else {
        update_address_items(id.kind, ref, registry_.entry(position, id.vocabulary), removed);
    }
}

Resolution Resolver::invalid(const ReferenceIdentity& id, long line,
                             std::vector<Finding>& findings) const {
    findings.push_back(invalid_finding(id, line));
    return settings_.fail_on_invalid ? Resolution::FAIL : Resolution::INVALID;
}

} // namespace pellux::linkaudit
