// Deciding whether the references of a target point at registered objects, acting on each
// match in update mode, and reporting the references that point at nothing.
#pragma once

#include "core/xml_handles.hpp"
#include "linkaudit/registry.hpp"
#include "linkaudit/reporter.hpp"
#include "linkaudit/settings.hpp"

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
    // Reads `settings` and `registry`, which must outlive the resolver, as must `reporter`
    // (none: invalid references are only reported in the text forms).
    Resolver(const CheckerSettings& settings, const Registry& registry,
             Reporter* reporter = nullptr);

    // Resolves one reference element of `target` (the name reports show). In update mode
    // every matching entry, in registry order, updates the reference (or, with a recode
    // address, recodes it); the reference is changed in place and nothing else is.
    Resolution resolve_reference(xmlNode* ref, const std::string& target, xmlNode* recode_address);

    // Resolves `refs` in order; in LIST_FILES mode stops after the first invalid one.
    // Returns Resolution::FAIL when -F ended the run, otherwise valid or invalid (whether
    // any reference was invalid).
    Resolution resolve_references(const std::vector<xmlNode*>& refs, const std::string& target,
                                  xmlNode* recode_address);

    // Prints the report of one invalid reference in the chosen form. Returns
    // Resolution::FAIL with -F, Resolution::INVALID otherwise.
    Resolution report_invalid_reference(xmlNode* ref, const ReferenceIdentity& id,
                                        const std::string& target);

  private:
    void update_reference(const ReferenceIdentity& id, xmlNode* ref, size_t position,
                          xmlNode* recode_address);

    const CheckerSettings& settings_;
    const Registry& registry_;
    Reporter* reporter_;
};

} // namespace pellux::linkaudit
