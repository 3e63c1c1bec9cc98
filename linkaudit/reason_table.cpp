/*
 * Keeps one constant row per Reason, pairing it with its machine-readable name, the check bit that
 * finds it and a one-line description. Callers either walk the whole table as a span or fetch a
 * single row by reason. Both views read the same array, and the single-row lookup uses the
 * enumerator's value as the index, so the row order is part of the contract.
 */
#include "linkaudit/reason_table.hpp"

namespace pellux::linkaudit {
namespace {

// Rows must stand in the order of the enumerators: a row inserted out of place would give every
// reason between the two positions another reason's name and check.
constexpr ReasonInfo TABLE[] = {
    {Reason::UNKNOWN_CODE, "unknown-code", CHECK_REFERENCES,
     "A reference names an object of which no issue is registered."},
    {Reason::UNREGISTERED_ISSUE, "unregistered-issue", CHECK_REFERENCES,
     "A reference names an issue of an object that is not registered."},
    {Reason::UNREGISTERED_LANGUAGE, "unregistered-language", CHECK_REFERENCES,
     "A reference names a language of an object that is not registered."},
    {Reason::UNKNOWN_PUBLICATION, "unknown-publication", CHECK_REFERENCES,
     "A reference names an external publication that is not registered."},
    {Reason::GRAPHIC_MISSING, "graphic-missing", CHECK_GRAPHICS,
     "A graphic's ICN has no file beside the object or on the graphics paths."},
    {Reason::GRAPHIC_ENTITY_FILE_MISSING, "graphic-entity-file-missing", CHECK_GRAPHICS,
     "The file that a graphic's entity declares is missing."},
    {Reason::INTERNAL_UNKNOWN_ID, "internal-unknown-id", CHECK_INTERNAL,
     "An internal reference names an id that no element of the object has."},
    {Reason::INTERNAL_WRONG_TYPE, "internal-wrong-type", CHECK_INTERNAL,
     "An internal reference names an element of another kind than its target type."},
    {Reason::FRAGMENT_UNKNOWN_ID, "fragment-unknown-id", CHECK_FRAGMENTS,
     "A reference names a fragment that the registered object does not hold."},
    {Reason::APPLICABILITY_UNKNOWN_ID, "applicability-unknown-id", CHECK_APPLICABILITY,
     "An applicability reference names an id that no element of the object has."},
    {Reason::APPLICABILITY_WRONG_ELEMENT, "applicability-wrong-element", CHECK_APPLICABILITY,
     "An applicability reference names an element that is no applic or applicRef."},
    {Reason::COMMENT_UNREGISTERED, "comment-unregistered", CHECK_COMMENTS,
     "A comment reference names a comment that is not registered."},
};

} // namespace

std::span<const ReasonInfo> reason_table() {
    // The span only points at the array, which has static storage, so it stays valid for the whole
    // run.
    return TABLE;
}

const ReasonInfo& reason_info(Reason reason) {
    // No search and no bounds check: GRAPHIC_MISSING has the value 4 and so takes the fifth row.
    return TABLE[static_cast<size_t>(reason)];
}

} // namespace pellux::linkaudit
