// Every reason for which the checker reports a reference, with its name in the
// machine-readable formats and the kind of check (--check) that finds it: the one table that
// every report format reads.
#pragma once

#include "linkaudit/settings.hpp"

#include <span>

namespace pellux::linkaudit {

// In the order of the table below, which is the order of the SARIF rules.
enum class Reason {
    UNKNOWN_CODE,                // no object of the code is registered
    UNREGISTERED_ISSUE,          // the code is, but not the issue the reference names
    UNREGISTERED_LANGUAGE,       // the code (and issue) is, but not the language
    UNKNOWN_PUBLICATION,         // no such external publication in the -e file
    GRAPHIC_MISSING,             // no file of the ICN's name, beside the target or on the paths
    GRAPHIC_ENTITY_FILE_MISSING, // the file that the ICN's entity declares is not there
    INTERNAL_UNKNOWN_ID,         // no element of the document has the id
    INTERNAL_WRONG_TYPE,         // the element with the id is not of the target type
    FRAGMENT_UNKNOWN_ID,         // no registered object the reference matches holds the id
    APPLICABILITY_UNKNOWN_ID,    // no element of the document has the id
    APPLICABILITY_WRONG_ELEMENT, // the element with the id is no applic or applicRef
    COMMENT_UNREGISTERED,        // no comment of the code is registered
};

struct ReasonInfo {
    Reason reason;
    const char* name;        // "unknown-code", ...
    unsigned check;          // the CheckKind bit that finds it
    const char* description; // the SARIF rule's short description
};

// The table, in the order of Reason.
std::span<const ReasonInfo> reason_table();

// The reason's row of the table.
const ReasonInfo& reason_info(Reason reason);

} // namespace pellux::linkaudit
