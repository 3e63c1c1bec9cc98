// Deciding whether the references of a target point at registered objects, acting on each
// match in update mode, and reporting the references that point at nothing.
#pragma once

#include "core/xml/element_lines.hpp"
#include "core/xml/xml_handles.hpp"
#include "linkaudit/findings.hpp"
#include "linkaudit/registry.hpp"
#include "linkaudit/settings.hpp"
#include "linkaudit/update.hpp"

#include <optional>
#include <string>
#include <vector>

namespace pellux::linkaudit {

class Resolver {
  public:
    // Reads `settings` and `registry`, which must outlive the resolver. Resolving only
    // reads both, so one resolver serves every worker once the registry is complete.
    Resolver(const CheckerSettings& settings, const Registry& registry);

    // Resolves one reference element. In update mode every matching entry, in registry
    // order, updates the reference (or, with a recode address, recodes it), each noted in
    // `findings`; the reference is changed in place and nothing else is. The elements the
    // changes take out go to `removed`, which must outlive every pointer into the target that
    // the caller still holds; `observer` (null for none) watches every replacement. A
    // reference that matches nothing is noted as invalid. One whose reported code matches an
    // --exclude pattern is left alone (Resolution::EXCLUDED).
    Resolution resolve_reference(xmlNode* ref, const ElementLines& lines, xmlNode* recode_address,
                                 std::vector<Finding>& findings, RemovedNodes& removed,
                                 ReplacementObserver* observer) const;

    // Resolves `refs` (selected from one target before any was changed; the target's true
    // lines in `lines`) in order into
    // `report`; a reference that an earlier one's update took out of the tree (one inside a
    // replaced title, say) is no longer part of the target and is passed over. In LIST_FILES
    // mode stops after the first invalid one. Returns Resolution::FAIL when -F ends the run,
    // otherwise valid or invalid (whether any reference was invalid), and leaves it in
    // report.resolution too. Every element taken out is freed before it returns; `observer`
    // (null for none) watches every replacement.
    Resolution resolve_references(const std::vector<xmlNode*>& refs, const ElementLines& lines,
                                  xmlNode* recode_address, TargetReport& report,
                                  ReplacementObserver* observer) const;

    // The same for references recorded earlier, which nothing updates.
    Resolution resolve_recorded(const RecordedReferences& refs, TargetReport& report) const;

    // Update mode, without recoding, for references recorded with their address items:
    // resolves them into `report` as resolve_references would, as long as no update would
    // change a reference. False as soon as one would (report is then unspecified, and the
    // target must be read and resolved); true when every update leaves its reference as it
    // is.
    bool resolve_recorded_updates(const RecordedReferences& refs, TargetReport& report) const;

    // Decides the references of `scan` that wait for the registry (fragments, comment
    // references) and puts its findings into `report` among the module references' in
    // document order. The first invalid reference then ends the walk as it would among
    // module references: with -F it is the last finding (Resolution::FAIL), in LIST_FILES
    // mode the only invalid one.
    void resolve_kinds(const KindScan& scan, TargetReport& report) const;

  private:
    // Resolves a reference that nothing updates into `report`: excluded by a pattern, else
    // valid when an entry matches. In a query run every matching entry is noted in
    // report.resolved.
    Resolution resolve_plain(ReferenceIdentity id, long line, TargetReport& report) const;
    std::optional<Finding> decide_pending(const PendingReference& ref) const;
    bool searchable(const ReferenceIdentity& id) const;
    // --repin: the registered issue that the reference `id` is to name instead of its own;
    // nullopt when it keeps its own.
    std::optional<std::string> repinned_issue(const ReferenceIdentity& id) const;
    // Whether the reported code of `id` matches an --exclude pattern.
    bool excluded(const ReferenceIdentity& id) const;
    // Calls act(position) for each entry that matches `id` (as it stands when asked: act may
    // change it), in registry order. Whether any matched; nullopt when act returned false,
    // which ends the walk.
    template <class Act>
    std::optional<bool> walk_matches(const ReferenceIdentity& id, Act&& act) const;
    bool matches(const ReferenceIdentity& id) const;
    Resolution invalid(const ReferenceIdentity& id, long line,
                       std::vector<Finding>& findings) const;
    void update_reference(const ReferenceIdentity& id, xmlNode* ref, size_t position,
                          xmlNode* recode_address, std::vector<Finding>& findings,
                          RemovedNodes& removed, ReplacementObserver* observer) const;
    // Notes one resolution in `report`; true when the walk over the references stops.
    bool note(Resolution r, TargetReport& report) const;

    const CheckerSettings& settings_;
    const Registry& registry_;
};

} // namespace pellux::linkaudit
