/*
 * Turns a reference that failed its check into the record and the words that the reports show. A
 * finding that already carries a reason is copied as it is; for any other, the registry's entries
 * for the code are compared with the reference, issue first and language second, to find the part
 * that failed and what is registered instead. The message functions then read only that record,
 * while names and descriptions come from a table indexed by the reason's value. The table is built
 * on first use and not changed afterwards.
 */
#include "linkaudit/reasons.hpp"

#include <algorithm>

namespace pellux::linkaudit {
namespace {

// A part as the index holds it ("_001-00") without its "_"; empty stays empty.
std::string part_value(std::string_view part) {
    // The empty case is tested first because substr(1) on an empty view throws std::out_of_range.
    return std::string(part.empty() ? part : part.substr(1));
}

// Keeps first-seen order and skips empty values, so an entry without an issue or language adds
// nothing to the message. The search is linear over the values collected so far for one code.
void add_once(std::vector<std::string>& list, std::string value) {
    if (!value.empty() && std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(std::move(value));
}

// The separator goes before each item once the text has content, so "001-00" and "002-00" give
// "001-00, 002-00" and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& list) {
    std::string text;
    for (const std::string& item : list)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

} // namespace

// The reference matched nothing under its own switches. With no switch it can only be an
// unknown code; otherwise the entries of its code tell which part failed first: the issue
// when no entry has it, else the language among the entries of that issue.
InvalidReference explain_invalid(const ReferenceIdentity& id, const std::string& file, long line,
                                 const Registry& registry) {
    // UNKNOWN_CODE is the starting value, which the early return for a code without entries relies
    // on. The four empty braces are registered, fingerprint, detail and type.
    InvalidReference ref{file, line, id.kind, id.bare, id.issue, id.language, Reason::UNKNOWN_CODE,
                         {},   {},   {},      {}};
    // External publications are settled by kind alone; their issue and language are not compared,
    // and nothing is listed as registered.
    if (id.kind == Kind::EXTERNAL_PUB) {
        ref.reason = Reason::UNKNOWN_PUBLICATION;
        return ref;
    }
    std::vector<Registry::Variant> variants = registry.variants(id.kind, id.bare);
    if (variants.empty())
        return ref;
    // Every entry is visited even after a match, because the list is needed in full if none
    // matches. With entries 001-00 and 002-00, a reference to 003-00 leaves the flag false and
    // returns UNREGISTERED_ISSUE listing both.
    if (id.issue) {
        bool issue_registered = false;
        for (const Registry::Variant& variant : variants) {
            std::string issue = part_value(variant.issue);
            issue_registered = issue_registered || issue == *id.issue;
            add_once(ref.registered, issue);
        }
        if (!issue_registered) {
            ref.reason = Reason::UNREGISTERED_ISSUE;
            return ref;
        }
        // The issue exists, so the issues gathered above must go; otherwise the language message
        // would list them among the languages.
        ref.registered.clear();
    }
    ref.reason = Reason::UNREGISTERED_LANGUAGE;
    for (const Registry::Variant& variant : variants) {
        // A reference without an issue considers the languages of all entries. With one, only that
        // issue counts: for 002-00 in fr-FR, where 001-00 has fr-FR and 002-00 has en-US, the list
        // is just en-US.
        if (!id.issue || part_value(variant.issue) == *id.issue)
            add_once(ref.registered, part_value(variant.language));
    }
    return ref;
}

// The registry is not consulted, so the list of registered alternatives stays empty. The
// initializer is positional and must follow the field order of InvalidReference: detail and
// type_name sit side by side as the last two, and swapping them could go unnoticed by the compiler
// while garbling the messages.
InvalidReference explain_found(const Finding& finding, const std::string& file) {
    return InvalidReference{file,
                            finding.line,
                            finding.kind,
                            finding.code,
                            finding.issue,
                            finding.language,
                            finding.reason.value_or(Reason::UNKNOWN_CODE),
                            {},
                            {},
                            finding.detail,
                            finding.type_name};
}

// Chooses by whether the finding holds a reason, not by its kind. Without one, an identity is
// rebuilt from the finding with just the four fields that the registry comparison reads: kind,
// bare code, issue and language. If that comparison comes to need another field, it has to be
// filled in here too.
InvalidReference explain_invalid(const Finding& finding, const std::string& file,
                                 const Registry& registry) {
    if (finding.reason)
        return explain_found(finding, file);
    ReferenceIdentity id;
    id.kind = finding.kind;
    id.bare = finding.code;
    id.issue = finding.issue;
    id.language = finding.language;
    return explain_invalid(id, file, finding.line, registry);
}

// Being a function-local static, the vector is initialized once, even with concurrent first calls,
// and references to its rows stay valid for later callers. The rows must follow the enumeration,
// since reason_info uses the enumerator's value as the index.
const std::vector<ReasonInfo>& reason_table() {
    static const std::vector<ReasonInfo> table = {
        {Reason::UNKNOWN_CODE, "unknown-code",
         "A reference names an object of which no issue is registered.",
         "The reference names a data module or publication module whose code matches no "
         "object of the run, in no issue and no language: the object is missing from the "
         "CSDB, or the reference's code is mistyped. Objects outside the CSDB's scope (the "
         "S1000D standard's own modules) are left out with --exclude.",
         CHECK_REFERENCES},
        {Reason::UNREGISTERED_ISSUE, "unregistered-issue",
         "A reference names an issue of an object that is not registered.",
         "Objects of the reference's code are registered, but not in the issue the "
         "reference names: the reference points at an issue that was superseded or not yet "
         "released. The message lists the issues that are registered.",
         CHECK_REFERENCES},
        {Reason::UNREGISTERED_LANGUAGE, "unregistered-language",
         "A reference names a language of an object that is not registered.",
         "Objects of the reference's code (and issue) are registered, but not in the "
         "language the reference names. The message lists the languages that are registered.",
         CHECK_REFERENCES},
        {Reason::UNKNOWN_PUBLICATION, "unknown-publication",
         "A reference names an external publication that is not registered.",
         "With -e, the external publication reference names no publication of the external "
         "publications file given among the objects.",
         CHECK_REFERENCES},
        {Reason::GRAPHIC_MISSING, "graphic-missing",
         "A graphic's ICN has no file beside the object or on the graphics paths.",
         "With --check=graphics, the ICN that a graphic, symbol, infoEntityRef or boardno "
         "cites (or an ICN metadata file's imfIdentIcn) has no declared entity, and no file "
         "of its name, with any extension, is in the object's folder or under a "
         "--graphics-path folder.",
         CHECK_GRAPHICS},
        {Reason::GRAPHIC_ENTITY_FILE_MISSING, "graphic-entity-file-missing",
         "The file that a graphic's entity declares is missing.",
         "With --check=graphics, the object's DOCTYPE declares the ICN as an entity whose "
         "system identifier names a file, relative to the object's folder, that is not "
         "there.",
         CHECK_GRAPHICS},
        {Reason::INTERNAL_UNKNOWN_ID, "internal-unknown-id",
         "An internal reference names an id that no element of the object has.",
         "With --check=internal, the internalRefId of an internalRef (or the xrefid of an "
         "older xref) is the id of no element of the same object.",
         CHECK_INTERNAL},
        {Reason::INTERNAL_WRONG_TYPE, "internal-wrong-type",
         "An internal reference names an element of another kind than its target type.",
         "With --check=internal, the element with the id is not of a kind that the "
         "reference's internalRefTargetType (or xidtype) allows: irtt01 a figure, irtt02 a "
         "table, and so on; the manual page lists the types that are checked.",
         CHECK_INTERNAL},
        {Reason::FRAGMENT_UNKNOWN_ID, "fragment-unknown-id",
         "A reference names a fragment that the registered object does not hold.",
         "With --check=fragments, the referredFragment of a data module or publication "
         "module reference is the id of no element of any registered object that the "
         "reference matches.",
         CHECK_FRAGMENTS},
        {Reason::APPLICABILITY_UNKNOWN_ID, "applicability-unknown-id",
         "An applicability reference names an id that no element of the object has.",
         "With --check=applicability, an applicRefId is the id of no element of the same "
         "object.",
         CHECK_APPLICABILITY},
        {Reason::APPLICABILITY_WRONG_ELEMENT, "applicability-wrong-element",
         "An applicability reference names an element that is no applic or applicRef.",
         "With --check=applicability, the element with the applicRefId's id is neither an "
         "applic nor an applicRef, so the reference points at no applicability.",
         CHECK_APPLICABILITY},
        {Reason::COMMENT_UNREGISTERED, "comment-unregistered",
         "A comment reference names a comment that is not registered.",
         "With --check=comments, a commentRef names no comment (COM-) among the objects of "
         "the run, in the language it names.",
         CHECK_COMMENTS},
    };
    return table;
}

const ReasonInfo& reason_info(Reason reason) {
    // The index is unchecked, so an enumerator added without its row at the same position would
    // read the wrong row or run past the end.
    return reason_table()[static_cast<size_t>(reason)];
}

const char* reason_name(Reason reason) {
    // Points at a string literal of the table, so the caller neither frees it nor needs to copy
    // it.
    return reason_info(reason).name;
}

std::string reason_text(const InvalidReference& ref) {
    // Only the issue and language messages append this suffix. It is empty when nothing was
    // collected, for example when the entries of the code have no language, and the sentence then
    // ends at "is not registered".
    std::string only = ref.registered.empty() ? "" : ", only " + joined(ref.registered);
    // There is no default case, which lets compilers that check enum switches warn when a new
    // reason has no message.
    switch (ref.reason) {
    case Reason::UNKNOWN_CODE:
        return "no object of this code is registered";
    case Reason::UNREGISTERED_ISSUE:
        return "issue " + ref.issue.value_or("") + " is not registered" + only;
    case Reason::UNREGISTERED_LANGUAGE:
        return "language " + ref.language.value_or("") + " is not registered" + only;
    case Reason::UNKNOWN_PUBLICATION:
        return "no such publication in the external publications file";
    case Reason::GRAPHIC_MISSING:
        return "no file of this name beside the object or on the graphics paths";
    case Reason::GRAPHIC_ENTITY_FILE_MISSING:
        // The meaning of detail depends on the reason: here it is the entity's file, while in the
        // two wrong-element messages below it is the kind of element that was found.
        return "its entity's file " + ref.detail + " is missing";
    case Reason::INTERNAL_UNKNOWN_ID:
    case Reason::APPLICABILITY_UNKNOWN_ID:
        return "no element of the object has this id";
    case Reason::INTERNAL_WRONG_TYPE:
        return "the element with this id is a " + ref.detail + ", not of target type " + ref.type;
    case Reason::APPLICABILITY_WRONG_ELEMENT:
        return "the element with this id is a " + ref.detail + ", not an applic or applicRef";
    case Reason::FRAGMENT_UNKNOWN_ID:
        return "no element of the registered object has this id";
    case Reason::COMMENT_UNREGISTERED:
        return "no comment of this code is registered";
    }
    // Reached only for a value that is none of the enumerators.
    return "";
}

// For a fragment, the id is in detail and the words for the object that should hold it are in
// type, so kind_word is not asked; the code is that of the object. Other kinds are named by their
// kind and code alone.
std::string reference_subject(const InvalidReference& ref) {
    if (ref.kind == Kind::FRAGMENT)
        return "fragment " + ref.detail + " of " + ref.type + " " + ref.code;
    return std::string(kind_word(ref.kind)) + " " + ref.code;
}

} // namespace pellux::linkaudit
