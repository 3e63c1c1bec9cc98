// What checking one target finds, as data: the workers make it, the committer renders it
// (as text today; other renderers read the same fields).
#pragma once

#include "linkaudit/identity.hpp"

#include <optional>
#include <string>
#include <vector>

namespace pellux::linkaudit {

enum class Resolution {
    VALID,   // matched at least one registered address
    INVALID, // matched none and has been reported
    FAIL,    // matched none, was reported, and -F ends the run
};

// A reference as recorded when its object is read: all that resolving and reporting it
// needs, so the object need not be read again.
struct RecordedReference {
    ReferenceIdentity id;
    long line = 0; // the line of the reference element's start tag
};

enum class FindingType {
    INVALID_REFERENCE, // matched no registered address
    UPDATED_REFERENCE, // its address items were refreshed from a match (-u)
    RECODED_REFERENCE, // it was turned into a reference to the -m object
};

// One thing found in a target, in the order it was found.
struct Finding {
    FindingType type = FindingType::INVALID_REFERENCE;
    Kind kind = Kind::NONE;
    // INVALID: the code reported (no issue and no language part); UPDATED: the code that
    // matched; RECODED: the code the reference now has.
    std::string code;
    // INVALID: the code as compared, with the issue and language parts the reference has.
    std::string full_code;
    bool with_issue = false;    // INVALID: whether the reference names an issue
    bool with_language = false; // INVALID: whether the reference names a language
    long line = 0;              // INVALID: the line of the reference
    // INVALID: the issue ("001-00") and language ("en-US") the reference names, when the
    // comparison takes them.
    std::optional<std::string> issue;
    std::optional<std::string> language;
};

// The result of checking one target.
struct TargetReport {
    std::string path;
    bool checked = false; // read and checked (an unreadable target is skipped silently)
    std::vector<Finding> findings;
    Resolution resolution = Resolution::VALID; // FAIL: -F ends the run after this target
    std::string parser_messages;               // libxml2's, from reading the -m object
    size_t references = 0;                     // reference elements resolved
    // Why the target could not be read (the system's or libxml2's words), when it could not.
    std::optional<std::string> unreadable;
    // Update mode: the bytes to write back (nullopt when the document cannot be encoded)
    // and whether the file holds them already.
    std::optional<std::string> bytes;
    bool unchanged = false;
};

} // namespace pellux::linkaudit
