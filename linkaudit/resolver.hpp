// Deciding whether the references of a target point at registered objects, acting on each
// match in update mode, and reporting the references that point at nothing.
#pragma once

#include "core/xml_handles.hpp"
#include "linkaudit/registry.hpp"
#include "linkaudit/settings.hpp"
#include "linkaudit/update.hpp"

#include <string>
#include <vector>

namespace pellux::linkaudit {

enum class Resolution {
    VALID,   // matched at least one registered address
    INVALID, // matched none and has been reported
    FAIL,    // matched none, was reported, and -F ends the run
};

class Resolver {
  public:
    // Reads `settings` and `registry`, which must outlive the resolver.
    Resolver(const CheckerSettings& settings, const Registry& registry);

    // Resolves one reference element of `target` (the name reports show). In update mode
    // every matching entry, in registry order, updates the reference (or, with a recode
    // address, recodes it); the reference is changed in place and nothing else is. The
    // elements the changes take out go to `removed`, which must outlive every pointer into
    // the target that the caller still holds.
    Resolution resolve_reference(xmlNode* ref, const std::string& target, xmlNode* recode_address,
                                 RemovedNodes& removed);

    // Resolves `refs` (selected from one target before any was changed) in order; a
    // reference that an earlier one's update took out of the tree (one inside a replaced
    // title, say) is no longer part of the target and is passed over. In LIST_FILES mode
    // stops after the first invalid one. Returns Resolution::FAIL when -F ended the run,
    // otherwise valid or invalid (whether any reference was invalid). Every element taken
    // out is freed before it returns, after the last reference.
    Resolution resolve_references(const std::vector<xmlNode*>& refs, const std::string& target,
                                  xmlNode* recode_address);

    // Prints the report of one invalid reference in the chosen form. Returns
    // Resolution::FAIL with -F, Resolution::INVALID otherwise.
    Resolution report_invalid_reference(xmlNode* ref, const ReferenceIdentity& id,
                                        const std::string& target);

  private:
    void update_reference(const ReferenceIdentity& id, xmlNode* ref, size_t position,
                          xmlNode* recode_address, RemovedNodes& removed);

    const CheckerSettings& settings_;
    const Registry& registry_;
};

} // namespace pellux::linkaudit
