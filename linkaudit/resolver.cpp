#include "linkaudit/resolver.hpp"

#include "core/frame.hpp"
#include "core/xml_io.hpp"
#include "linkaudit/linkaudit.hpp"
#include "linkaudit/recode.hpp"
#include "linkaudit/update.hpp"

#include <cstdio>

namespace pellux::linkaudit {

Resolver::Resolver(const CheckerSettings& settings, const Registry& registry, Reporter* reporter)
    : settings_(settings), registry_(registry), reporter_(reporter) {}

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
Resolution Resolver::resolve_reference(xmlNode* ref, const std::string& target,
                                       xmlNode* recode_address) {
    ReferenceIdentity id = identify_reference(ref);
    bool searchable = id.kind == Kind::DATA_MODULE || id.kind == Kind::PUB_MODULE ||
                      (id.kind == Kind::EXTERNAL_PUB && settings_.check_external_pubs);
    bool found = false;
    size_t from = 0;
    while (searchable) {
        size_t position = registry_.find(id.kind, id.switches, id.code, from);
        if (position == Registry::NPOS)
            break;
        found = true;
        // Without updates the reference stays as it is: one match decides.
        if (!settings_.update_refs)
            break;
        update_reference(id, ref, position, recode_address);
        id = identify_reference(ref);
        from = position + 1;
    }
    if (found)
        return Resolution::VALID;
    return report_invalid_reference(ref, id, target);
}

Resolution Resolver::resolve_references(const std::vector<xmlNode*>& refs,
                                        const std::string& target, xmlNode* recode_address) {
    Resolution overall = Resolution::VALID;
    size_t resolved = 0;
    size_t invalid = 0;
    for (xmlNode* ref : refs) {
        Resolution r = resolve_reference(ref, target, recode_address);
        ++resolved;
        if (r != Resolution::VALID)
            ++invalid;
        if (r == Resolution::FAIL) {
            overall = r;
            break;
        }
        if (r == Resolution::INVALID) {
            overall = r;
            if (settings_.list_mode == ListMode::LIST_FILES)
                break;
        }
    }
    if (reporter_ != nullptr)
        reporter_->checked_target(resolved, invalid);
    return overall;
}

// -m moves the references to the -s object. A reference that matches another registered
// object (with -d, every object of the directory is registered too) only gets the plain
// update from it: recoding it as well would point every valid reference of the directory at
// the -m object.
void Resolver::update_reference(const ReferenceIdentity& id, xmlNode* ref, size_t position,
                                xmlNode* recode_address) {
    if (settings_.verbose)
        std::printf("    Updating reference to %s %s...\n", kind_word(id.kind), id.code.c_str());
    if (id.kind != Kind::EXTERNAL_PUB && recode_address != nullptr && registry_.moved(position))
        recode_reference(id.kind, ref, recode_address, settings_.verbose);
    else
        update_address_items(id.kind, ref, registry_.entry(position));
}

Resolution Resolver::report_invalid_reference(xmlNode* ref, const ReferenceIdentity& id,
                                              const std::string& target) {
    if (reporter_ != nullptr) {
        reporter_->invalid(id, target, element_line(ref));
        if (reporter_->renders_invalid())
            return settings_.fail_on_invalid ? Resolution::FAIL : Resolution::INVALID;
    }
    switch (settings_.list_mode) {
    case ListMode::LIST_REFS:
        if (settings_.show_filename)
            std::printf("%s: %s\n", target.c_str(), id.bare.c_str());
        else
            std::printf("%s\n", id.bare.c_str());
        break;
    case ListMode::LIST_FILES:
        std::printf("%s\n", target.c_str());
        break;
    case ListMode::SHOW_ERRORS:
        if (!settings_.quiet) {
            // Progress lines before it come first where both streams go to one log.
            std::fflush(stdout);
            print_error(TOOL_NAME, "%s (Line %ld): invalid reference to %s %s.\n", target.c_str(),
                        element_line(ref), kind_word(id.kind), id.bare.c_str());
        }
        break;
    }
    return settings_.fail_on_invalid ? Resolution::FAIL : Resolution::INVALID;
}

} // namespace pellux::linkaudit
