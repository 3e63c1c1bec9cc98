// Identity codes: the text forms that name a CSDB object, built from identification and
// reference elements of either S1000D vocabulary. No builder fails: a value that is absent
// from the XML is written as "(null)", and every builder first empties `dst`.
#pragma once

#include "core/xml/xml_handles.hpp"

#include <optional>
#include <span>
#include <string>

namespace pellux {

// The text written wherever a value of a code, message or listing is absent from the XML.
inline constexpr const char* NULL_TEXT = "(null)";

// One field of the body of an identity code: its attribute on the code element of the
// current vocabulary, the element that holds it in the older one (null when there is none),
// and the text written before it in the code.
struct CodeField {
    const char* attribute;
    const char* older_element;
    const char* separator;
};

// The fields of a data module code (dmCode, avee) in code order. The sub-sub-system code,
// the disassembly code variant and the information code variant follow their field with
// nothing between.
inline constexpr CodeField DM_CODE_FIELDS[] = {
    {"modelIdentCode", "modelic", ""},    {"systemDiffCode", "sdc", "-"},
    {"systemCode", "chapnum", "-"},       {"subSystemCode", "section", "-"},
    {"subSubSystemCode", "subsect", ""},  {"assyCode", "subject", "-"},
    {"disassyCode", "discode", "-"},      {"disassyCodeVariant", "discodev", ""},
    {"infoCode", "incode", "-"},          {"infoCodeVariant", "incodev", ""},
    {"itemLocationCode", "itemloc", "-"},
};
// The fields of a publication module code (pmCode, pmc).
inline constexpr CodeField PM_CODE_FIELDS[] = {
    {"modelIdentCode", "modelic", ""},
    {"pmIssuer", "pmissuer", "-"},
    {"pmNumber", "pmnumber", "-"},
    {"pmVolume", "pmvolume", "-"},
};
// The fields of a comment code (commentCode; there is no older form).
inline constexpr CodeField COMMENT_CODE_FIELDS[] = {
    {"modelIdentCode", nullptr, ""},   {"senderIdent", nullptr, "-"},
    {"yearOfDataIssue", nullptr, "-"}, {"seqNumber", nullptr, "-"},
    {"commentType", nullptr, "-"},
};

// The pieces of a data or publication module identity, read once so that callers needing
// several issue/language variants of one code (the checker's registry index) build them
// all from the same lookups that build_dm_code and build_pm_code make.
struct CodeParts {
    std::string stem;                    // extension part, body and learn part
    std::optional<std::string> issue;    // "_" issue "-" in-work, when an issue element exists
    std::optional<std::string> language; // "_" language "-" country, when a language child exists

    // stem, then the issue and language parts that are both asked for and present.
    void compose(std::string& dst, bool with_issue, bool with_language) const;
};

// Parts of a data module identity from its identification element (dmIdent, dmRefIdent, or
// the older dmaddres / refdm itself); ident may be null.
CodeParts dm_code_parts(xmlNode* ident);
// Parts of a publication module identity (pmIdent, pmRefIdent, pmaddres, refpm); may be null.
CodeParts pm_code_parts(xmlNode* ident);

// Bare data module code: extension part, body, learn part, then issue and language parts as
// the flags and the identification allow.
void build_dm_code(std::string& dst, xmlNode* ident, bool with_issue, bool with_language);
// Bare publication module code: extension part, body, issue and language parts.
void build_pm_code(std::string& dst, xmlNode* ident, bool with_issue, bool with_language);
// External publication code: pubCodingScheme, a space and the text of the externalPubCode
// (or externalPubTitle) child; "(null)" when there is neither or no identification.
void build_external_pub_code(std::string& dst, xmlNode* ident);

// File-name form of a data module reference (dmRef, refdm, addresdm): "DMC-" or "DME-",
// extension part, body, learn part, issue part unless omit_issue, language part.
void build_dm_ref_code(std::string& dst, xmlNode* ref, bool omit_issue);
// File-name form of a publication module reference (pmRef, refpm): "PMC-" or "PME-" ...
void build_pm_ref_code(std::string& dst, xmlNode* ref, bool omit_issue);
// File-name form of a commentRef: "COM-", the five comment fields, the language part.
void build_comment_ref_code(std::string& dst, xmlNode* ref);
// Comment code of a comment identification (commentIdent, commentRefIdent; may be null):
// "COM-", the five fields of its commentCode child and, with `with_language` and a language
// child, the language part.
void build_comment_code(std::string& dst, xmlNode* ident, bool with_language);
// Info entity code: an infoEntityRef's infoEntityRefIdent, or an infoEntityIdent / boardno
// attribute node's own value.
void build_icn_ref_code(std::string& dst, xmlNode* ref);

} // namespace pellux
