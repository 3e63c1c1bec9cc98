/*
 * Spells out the codes of data modules, publication modules, comments, external publications and
 * information entities from libxml2 elements. For both kinds of module the path is the same: the
 * extension, code, issue and language elements are gathered, from an identification element or
 * from a reference, turned into a CodeParts, and joined by compose with the parts the caller
 * wants. A missing code field is written as "(null)" rather than dropped, so that the fields
 * around it keep their places. The build functions replace what their destination held, while the
 * append helpers add to it.
 */
#include "core/codes.hpp"

#include "core/xpath.hpp"

#include <cstring>

namespace pellux {

namespace {

constexpr const char* NULL_TEXT = "(null)";

void append_value(std::string& dst, const std::optional<std::string>& value) {
    dst += value ? *value : NULL_TEXT;
}

// A missing element reads as a missing field, so an absent code element still yields a full row of
// "(null)" and no lookup runs without a context node.
std::optional<std::string> value_at(xmlNode* holder, const XPathExpr& expr) {
    if (holder == nullptr)
        return std::nullopt;
    return first_xpath_text(nullptr, holder, expr);
}

// Each lookup names the current attribute first and the older child element second. The two tables
// run in parallel, so a field added to one needs its separator at the same index in the other. The
// values AE, A, 00, 0, 0, 00, 00, A, 040, A, D give "AE-A-00-00-00-00A-040A-D".
void append_dm_body(std::string& dst, xmlNode* code) {
    static const XPathExpr fields[] = {
        XPathExpr("@modelIdentCode|modelic"),   XPathExpr("@systemDiffCode|sdc"),
        XPathExpr("@systemCode|chapnum"),       XPathExpr("@subSystemCode|section"),
        XPathExpr("@subSubSystemCode|subsect"), XPathExpr("@assyCode|subject"),
        XPathExpr("@disassyCode|discode"),      XPathExpr("@disassyCodeVariant|discodev"),
        XPathExpr("@infoCode|incode"),          XPathExpr("@infoCodeVariant|incodev"),
        XPathExpr("@itemLocationCode|itemloc"),
    };
    // Separator written before each field: the sub-sub-system code, the disassembly code
    // variant and the information code variant follow their field directly.
    static const char* const joins[] = {"", "-", "-", "-", "", "-", "-", "", "-", "", "-"};
    for (size_t i = 0; i < std::size(fields); ++i) {
        dst += joins[i];
        append_value(dst, value_at(code, fields[i]));
    }
}

void append_pm_body(std::string& dst, xmlNode* code) {
    static const XPathExpr fields[] = {
        XPathExpr("@modelIdentCode|modelic"),
        XPathExpr("@pmIssuer|pmissuer"),
        XPathExpr("@pmNumber|pmnumber"),
        XPathExpr("@pmVolume|pmvolume"),
    };
    for (size_t i = 0; i < std::size(fields); ++i) {
        if (i > 0)
            dst += '-';
        append_value(dst, value_at(code, fields[i]));
    }
}

void append_learn(std::string& dst, xmlNode* code) {
    static const XPathExpr learn_code("@learnCode");
    static const XPathExpr learn_event_code("@learnEventCode");
    std::optional<std::string> learn = value_at(code, learn_code);
    std::optional<std::string> event = value_at(code, learn_event_code);
    // Unlike the body's fields, a missing learn value is never written as "(null)": H10 and A add
    // "-H10A", but either one alone adds nothing.
    if (learn && event) {
        dst += '-';
        dst += *learn;
        dst += *event;
    }
}

// Ends with a hyphen because the code body is appended to the same stem right after it.
void append_dm_extension(std::string& dst, xmlNode* extension) {
    static const XPathExpr producer("@extensionProducer|dmeproducer");
    static const XPathExpr code("@extensionCode|dmecode");
    append_value(dst, value_at(extension, producer));
    dst += '-';
    append_value(dst, value_at(extension, code));
    dst += '-';
}

// Reads only the current attribute names, which fits pm_ident_elements and build_pm_ref_code: both
// look for identExtension and no older element.
void append_pm_extension(std::string& dst, xmlNode* extension) {
    append_value(dst, get_prop(extension, "extensionProducer"));
    dst += '-';
    append_value(dst, get_prop(extension, "extensionCode"));
    dst += '-';
}

// "_" issue "-" in-work. The older vocabulary's issno defaults its inwork attribute to "00",
// and real Issue 2.x references write <issno issno="001"/>; taking that default keeps those
// references comparable with the addresses and file names they point at. A current issueInfo
// without inWork still gives "(null)".
std::string issue_part(xmlNode* issue) {
    static const XPathExpr number("@issueNumber|@issno");
    static const XPathExpr in_work("@inWork|@inwork");
    std::string part = "_";
    append_value(part, value_at(issue, number));
    part += '-';
    std::optional<std::string> work = value_at(issue, in_work);
    if (!work && std::strcmp(node_name(issue), "issno") == 0)
        work = "00";
    append_value(part, work);
    return part;
}

std::string language_part(xmlNode* language) {
    static const XPathExpr code("@languageIsoCode|@language");
    static const XPathExpr country("@countryIsoCode|@country");
    std::string part = "_";
    append_value(part, value_at(language, code));
    part += '-';
    append_value(part, value_at(language, country));
    return part;
}

// The elements of one identity, however they were found.
struct IdentElements {
    // Null stands for an element that was not found. A null code is still written out, as "(null)"
    // fields, whereas a null extension, issue or language leaves its part out altogether.
    xmlNode* extension = nullptr;
    xmlNode* code = nullptr;
    xmlNode* issue = nullptr;
    xmlNode* language = nullptr;
};

// The older avee is searched for at any depth below the identification element, while the
// extension, issue and language must be its direct children.
IdentElements dm_ident_elements(xmlNode* ident) {
    static const XPathExpr extension("identExtension|dmcextension");
    static const XPathExpr code("dmCode|.//avee");
    static const XPathExpr issue("issueInfo|issno");
    return {first_xpath_node(nullptr, ident, extension), first_xpath_node(nullptr, ident, code),
            first_xpath_node(nullptr, ident, issue), find_child(ident, "language")};
}

IdentElements pm_ident_elements(xmlNode* ident) {
    static const XPathExpr code("pmCode|pmc");
    static const XPathExpr issue("issueInfo|issno");
    return {find_child(ident, "identExtension"), first_xpath_node(nullptr, ident, code),
            first_xpath_node(nullptr, ident, issue), find_child(ident, "language")};
}

// These literals must stay in step with the field counts and separators of append_pm_body (4
// fields) and append_dm_body (11 fields). Any count other than 4 gets the data module form.
std::string null_body(int fields) {
    if (fields == 4)
        return "(null)-(null)-(null)-(null)";
    return "(null)-(null)-(null)-(null)(null)-(null)-(null)(null)-(null)(null)-(null)";
}

// The parts of one identity from its elements, however they were found (through an
// identification element or through a reference).
CodeParts dm_parts_of(const IdentElements& e) {
    CodeParts parts;
    if (e.extension != nullptr)
        append_dm_extension(parts.stem, e.extension);
    append_dm_body(parts.stem, e.code);
    append_learn(parts.stem, e.code);
    if (e.issue != nullptr)
        parts.issue = issue_part(e.issue);
    if (e.language != nullptr)
        parts.language = language_part(e.language);
    return parts;
}

CodeParts pm_parts_of(const IdentElements& e) {
    CodeParts parts;
    if (e.extension != nullptr)
        append_pm_extension(parts.stem, e.extension);
    append_pm_body(parts.stem, e.code);
    if (e.issue != nullptr)
        parts.issue = issue_part(e.issue);
    if (e.language != nullptr)
        parts.language = language_part(e.language);
    return parts;
}

} // namespace

// Assigns the stem first, so earlier contents of `dst` are lost. The issue comes before the
// language, as in stem, "_001-00", "_en-US". A part that is asked for but absent is left out
// without a placeholder.
void CodeParts::compose(std::string& dst, bool with_issue, bool with_language) const {
    dst = stem;
    if (with_issue && issue)
        dst += *issue;
    if (with_language && language)
        dst += *language;
}

// Without an identification element the result is a body of "(null)" fields with neither issue nor
// language, so compose adds nothing to it whatever its flags are.
CodeParts dm_code_parts(xmlNode* ident) {
    if (ident == nullptr)
        return {null_body(11), std::nullopt, std::nullopt};
    return dm_parts_of(dm_ident_elements(ident));
}

CodeParts pm_code_parts(xmlNode* ident) {
    if (ident == nullptr)
        return {null_body(4), std::nullopt, std::nullopt};
    return pm_parts_of(pm_ident_elements(ident));
}

void build_dm_code(std::string& dst, xmlNode* ident, bool with_issue, bool with_language) {
    dm_code_parts(ident).compose(dst, with_issue, with_language);
}

void build_pm_code(std::string& dst, xmlNode* ident, bool with_issue, bool with_language) {
    pm_code_parts(ident).compose(dst, with_issue, with_language);
}

// The title stands in only when there is no code element; a code element that yields no text gives
// "(null)" and does not fall back to the title. A coding scheme is put in front with a space:
// scheme "ABC" and text "123" give "ABC 123".
void build_external_pub_code(std::string& dst, xmlNode* ident) {
    dst.clear();
    xmlNode* code = find_child(ident, "externalPubCode");
    if (code == nullptr)
        code = find_child(ident, "externalPubTitle");
    if (code == nullptr) {
        dst = NULL_TEXT;
        return;
    }
    std::optional<std::string> scheme = get_prop(code, "pubCodingScheme");
    std::optional<std::string> text = node_content(code);
    if (scheme) {
        dst = *scheme;
        dst += ' ';
    }
    append_value(dst, text);
}

// Finds the elements through a reference's own paths, then shares dm_parts_of with dm_code_parts,
// so that a reference and the module it points at are spelled alike. Only the issue can be left
// out; a language in the reference is always written.
void build_dm_ref_code(std::string& dst, xmlNode* ref, bool omit_issue) {
    static const XPathExpr extension("dmRefIdent/identExtension|dmcextension");
    static const XPathExpr code("dmRefIdent/dmCode|dmc/avee|avee");
    static const XPathExpr issue("dmRefIdent/issueInfo|issno");
    static const XPathExpr language("dmRefIdent/language|language");
    IdentElements e{first_xpath_node(nullptr, ref, extension), first_xpath_node(nullptr, ref, code),
                    first_xpath_node(nullptr, ref, issue),
                    first_xpath_node(nullptr, ref, language)};
    dm_parts_of(e).compose(dst, !omit_issue, true);
    // The prefix has to go in after compose, which overwrites `dst`. It depends on whether an
    // extension element was found, not on whether its fields have values.
    dst.insert(0, e.extension != nullptr ? "DME-" : "DMC-");
}

// Works as build_dm_ref_code does, but the extension is looked up only below pmRefIdent, so a
// reference without that element always gets the "PMC-" prefix.
void build_pm_ref_code(std::string& dst, xmlNode* ref, bool omit_issue) {
    static const XPathExpr extension("pmRefIdent/identExtension");
    static const XPathExpr code("pmRefIdent/pmCode|pmc");
    static const XPathExpr issue("pmRefIdent/issueInfo|issno");
    static const XPathExpr language("pmRefIdent/language|language");
    IdentElements e{first_xpath_node(nullptr, ref, extension), first_xpath_node(nullptr, ref, code),
                    first_xpath_node(nullptr, ref, issue),
                    first_xpath_node(nullptr, ref, language)};
    pm_parts_of(e).compose(dst, !omit_issue, true);
    dst.insert(0, e.extension != nullptr ? "PME-" : "PMC-");
}

// Reads the current vocabulary only. The five fields are joined by hyphens in table order, a
// missing attribute becoming "(null)", and the language suffix appears only when the reference has
// a language element.
void build_comment_ref_code(std::string& dst, xmlNode* ref) {
    static const XPathExpr code("commentRefIdent/commentCode");
    static const XPathExpr language("commentRefIdent/language");
    static const char* const fields[] = {"modelIdentCode", "senderIdent", "yearOfDataIssue",
                                         "seqNumber", "commentType"};
    dst = "COM-";
    xmlNode* code_element = first_xpath_node(nullptr, ref, code);
    for (size_t i = 0; i < std::size(fields); ++i) {
        if (i > 0)
            dst += '-';
        append_value(dst, get_prop(code_element, fields[i]));
    }
    if (xmlNode* lang = first_xpath_node(nullptr, ref, language)) {
        dst += '_';
        append_value(dst, get_prop(lang, "languageIsoCode"));
        dst += '-';
        append_value(dst, get_prop(lang, "countryIsoCode"));
    }
}

// `ref` may be the attribute that holds the identifier, whose content is then the code, or the
// element that carries it as infoEntityRefIdent. Clearing `dst` first matters because append_value
// only adds; a missing value leaves "(null)".
void build_icn_ref_code(std::string& dst, xmlNode* ref) {
    dst.clear();
    if (ref != nullptr && ref->type == XML_ATTRIBUTE_NODE)
        append_value(dst, node_content(ref));
    else
        append_value(dst, get_prop(ref, "infoEntityRefIdent"));
}

} // namespace pellux
