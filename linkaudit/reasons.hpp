// Why a reference is invalid: the nearest of the reasons that the registry can tell.
#pragma once

#include "linkaudit/findings.hpp"
#include "linkaudit/identity.hpp"
#include "linkaudit/registry.hpp"
#include "linkaudit/settings.hpp"

#include <optional>
#include <string>
#include <vector>

namespace pellux::linkaudit {

// One invalid reference as every report format shows it.
struct InvalidReference {
    std::string file; // the target, named as the run got it
    long line = 0;    // the line of the reference element
    Kind kind = Kind::NONE;
    std::string code;                    // without issue and language, as the text reports it
    std::optional<std::string> issue;    // the issue the reference names ("002-00")
    std::optional<std::string> language; // the language it names ("en-US")
    Reason reason = Reason::UNKNOWN_CODE;
    // What is registered instead: the issues of the code (UNREGISTERED_ISSUE) or the
    // languages of the code and issue (UNREGISTERED_LANGUAGE), in registry order, each once.
    std::vector<std::string> registered;
    // The finding's fingerprint (linkaudit/baseline.hpp), where the report carries one.
    std::string fingerprint;
    // The kinds that --check adds: what the reason names besides the code (see
    // Finding::detail and Finding::type_name).
    std::string detail;
    std::string type;
};

// The record of an invalid reference whose identity is `id`, in `file` on `line`, with the
// reason found in `registry` (which the reference matched nothing in).
InvalidReference explain_invalid(const ReferenceIdentity& id, const std::string& file, long line,
                                 const Registry& registry);
// The same for an invalid-reference finding of target `file` (one of the kinds that --check
// adds carries its reason already).
InvalidReference explain_invalid(const Finding& finding, const std::string& file,
                                 const Registry& registry);
// The record of a finding of a kind that --check adds, which carries its reason.
InvalidReference explain_found(const Finding& finding, const std::string& file);

// What every report form says of one reason: its identifier in the machine-readable forms
// and the baseline ("unknown-code"), the rule's descriptions in SARIF, and the kind of check
// (--check, a CheckKind bit) that finds it.
struct ReasonInfo {
    Reason reason;
    const char* name;
    const char* short_description;
    const char* full_description;
    unsigned check;
};

// Every reason, one row each, in the order of the enumeration: the one table that the gnu,
// github, json and sarif forms and the baseline read, so a new reason needs only its row.
const std::vector<ReasonInfo>& reason_table();

// The row of `reason` in reason_table().
const ReasonInfo& reason_info(Reason reason);

// The reason's name in the machine-readable formats ("unknown-code", ...).
const char* reason_name(Reason reason);

// The reason in words, with what is registered: "issue 002-00 is not registered, only 001-00".
std::string reason_text(const InvalidReference& ref);

// What the reference names, as its messages say it: "data module CODE", "graphic ICN-...",
// "fragment ID of data module CODE".
std::string reference_subject(const InvalidReference& ref);

// Whether a finding of `kind` is of a kind that --check adds (it then carries its reason).
inline bool added_kind(Kind kind) {
    return kind >= Kind::GRAPHIC;
}

} // namespace pellux::linkaudit
