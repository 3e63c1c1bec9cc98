// Identity codes: the text forms that name a CSDB object, built from identification and
// reference elements of either S1000D vocabulary. No builder fails: a value that is absent
// from the XML is written as "(null)", and every builder first empties `dst`.
#pragma once

#include "core/xml/xml_handles.hpp"

#include <optional>
#include <span>
#include <string>
#include <vector>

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

// The kinds of code that references name: what the tables below and a reference code's
// composition are chosen by.
enum class CodeKind { DATA_MODULE, PUB_MODULE, COMMENT };

// The elements of an identification or reference that hold the values of its code.
enum CodePart : size_t { EXTENSION_PART, CODE_PART, ISSUE_PART, LANGUAGE_PART, PART_COUNT };

// Where one value of a code stands, relative to the part that holds it.
struct ValueLookup {
    CodePart part;
    // An XPath union of attributes ("@issueNumber|@issno") and at most one child element whose
    // text is the value ("@modelIdentCode|modelic"); with any_namespace, an attribute's name
    // alone, read as get_prop reads it (in any namespace).
    std::string lookup;
    bool any_namespace = false;
};

// Where a kind of code keeps its values: the parts as a reference holds them and each value,
// in the order the code is written from them (an extension's producer and code, the body's
// fields, a data module's learn code and learn event code, the issue's number and in-work,
// the language and country).
struct CodeTable {
    // From the reference: XPath unions of child steps ("dmRefIdent/dmCode|dmc/avee|avee"),
    // null for a part the kind has none of.
    const char* reference_parts[PART_COUNT];
    std::vector<ValueLookup> values;
};
const CodeTable& code_table(CodeKind kind);

// The values a code is written from, however they were read: whether each part was found,
// whether the issue part has the older name (whose in-work defaults to "00"), and each value
// of the kind's table (nullopt where it is absent).
struct CodeValues {
    bool found[PART_COUNT] = {};
    bool older_issue = false;
    std::vector<std::optional<std::string>> values;
};

// The file-name form of a reference of `kind` from its values: what build_dm_ref_code,
// build_pm_ref_code and build_comment_ref_code write for the reference they were read from.
void compose_reference_code(std::string& dst, CodeKind kind, const CodeValues& values,
                            bool omit_issue);

// The parts of a data or publication module identity (or a comment's) from its values:
// what dm_code_parts and pm_code_parts give for the identification they were read from.
CodeParts code_parts_of(CodeKind kind, const CodeValues& values);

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
