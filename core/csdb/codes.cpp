#include "core/csdb/codes.hpp"

#include "core/csdb/element_names.hpp"
#include "core/xml/xpath.hpp"

#include <cstring>
#include <deque>

namespace pellux {

namespace {

void append_value(std::string& dst, const std::optional<std::string>& value) {
    dst += value ? *value : NULL_TEXT;
}

std::optional<std::string> value_at(xmlNode* holder, const XPathExpr& expr) {
    if (holder == nullptr)
        return std::nullopt;
    return first_xpath_text(nullptr, holder, expr);
}

// The lookup of each field in both vocabularies ("@modelIdentCode|modelic"), in table order.
// XPathExpr cannot move, and a deque never moves what it holds.
std::deque<XPathExpr> field_lookups(std::span<const CodeField> fields) {
    std::deque<XPathExpr> lookups;
    for (const CodeField& field : fields)
        lookups.emplace_back(
            (std::string("@") + field.attribute + "|" + field.older_element).c_str());
    return lookups;
}

void append_body(std::string& dst, xmlNode* code, std::span<const CodeField> fields,
                 const std::deque<XPathExpr>& lookups) {
    for (size_t i = 0; i < fields.size(); ++i) {
        dst += fields[i].separator;
        append_value(dst, value_at(code, lookups[i]));
    }
}

void append_dm_body(std::string& dst, xmlNode* code) {
    static const std::deque<XPathExpr> lookups = field_lookups(DM_CODE_FIELDS);
    append_body(dst, code, DM_CODE_FIELDS, lookups);
}

void append_pm_body(std::string& dst, xmlNode* code) {
    static const std::deque<XPathExpr> lookups = field_lookups(PM_CODE_FIELDS);
    append_body(dst, code, PM_CODE_FIELDS, lookups);
}

void append_learn(std::string& dst, xmlNode* code) {
    static const XPathExpr learn_code("@learnCode");
    static const XPathExpr learn_event_code("@learnEventCode");
    std::optional<std::string> learn = value_at(code, learn_code);
    std::optional<std::string> event = value_at(code, learn_event_code);
    if (learn && event) {
        dst += '-';
        dst += *learn;
        dst += *event;
    }
}

void append_dm_extension(std::string& dst, xmlNode* extension) {
    static const XPathExpr producer("@extensionProducer|dmeproducer");
    static const XPathExpr code("@extensionCode|dmecode");
    append_value(dst, value_at(extension, producer));
    dst += '-';
    append_value(dst, value_at(extension, code));
    dst += '-';
}

void append_pm_extension(std::string& dst, xmlNode* extension) {
    append_value(dst, get_prop(extension, EXTENSION_PRODUCER));
    dst += '-';
    append_value(dst, get_prop(extension, EXTENSION_CODE));
    dst += '-';
}

// "_" issue "-" in-work. The older vocabulary's issno defaults its inwork attribute to "00",
// and real Issue 2.x references write <issno issno="001"/>; taking that default keeps those
// references comparable with the addresses and file names they point at. A current issueInfo
// without inWork still gives "(null)".
std::string issue_part(xmlNode* issue) {
    static const XPathExpr number(ISSUE_NUMBER_LOOKUP);
    static const XPathExpr in_work(IN_WORK_LOOKUP);
    std::string part = "_";
    append_value(part, value_at(issue, number));
    part += '-';
    std::optional<std::string> work = value_at(issue, in_work);
    if (!work && ISSUE.older_name(issue))
        work = "00";
    append_value(part, work);
    return part;
}

std::string language_part(xmlNode* language) {
    static const XPathExpr code(LANGUAGE_CODE_LOOKUP);
    static const XPathExpr country(COUNTRY_CODE_LOOKUP);
    std::string part = "_";
    append_value(part, value_at(language, code));
    part += '-';
    append_value(part, value_at(language, country));
    return part;
}

// The elements of one identity, however they were found.
struct IdentElements {
    xmlNode* extension = nullptr;
    xmlNode* code = nullptr;
    xmlNode* issue = nullptr;
    xmlNode* language = nullptr;
};

IdentElements dm_ident_elements(xmlNode* ident) {
    static const XPathExpr extension(DATA_MODULE_NAMES.extension_lookup);
    static const XPathExpr code(DATA_MODULE_NAMES.code_lookup);
    static const XPathExpr issue(ISSUE_LOOKUP);
    return {first_xpath_node(nullptr, ident, extension), first_xpath_node(nullptr, ident, code),
            first_xpath_node(nullptr, ident, issue), find_child(ident, LANGUAGE)};
}

IdentElements pm_ident_elements(xmlNode* ident) {
    static const XPathExpr code(PUB_MODULE_NAMES.code_lookup);
    static const XPathExpr issue(ISSUE_LOOKUP);
    return {find_child(ident, PUB_MODULE_NAMES.extension.current),
            first_xpath_node(nullptr, ident, code), first_xpath_node(nullptr, ident, issue),
            find_child(ident, LANGUAGE)};
}

// The body of a code none of whose fields is present.
std::string null_body(std::span<const CodeField> fields) {
    std::string body;
    for (const CodeField& field : fields)
        body += std::string(field.separator) + NULL_TEXT;
    return body;
}

// How the stem of one kind of code is written: its extension part and its body.
using StemWriter = void (*)(std::string& dst, xmlNode* element);

// The parts of one identity from its elements, however they were found (through an
// identification element or through a reference).
CodeParts parts_of(const IdentElements& e, StemWriter append_extension, StemWriter append_body) {
    CodeParts parts;
    if (e.extension != nullptr)
        append_extension(parts.stem, e.extension);
    append_body(parts.stem, e.code);
    if (e.issue != nullptr)
        parts.issue = issue_part(e.issue);
    if (e.language != nullptr)
        parts.language = language_part(e.language);
    return parts;
}

// A data module's body is followed by its learn part.
void append_dm_body_and_learn(std::string& dst, xmlNode* code) {
    append_dm_body(dst, code);
    append_learn(dst, code);
}

CodeParts dm_parts_of(const IdentElements& e) {
    return parts_of(e, append_dm_extension, append_dm_body_and_learn);
}

CodeParts pm_parts_of(const IdentElements& e) {
    return parts_of(e, append_pm_extension, append_pm_body);
}

} // namespace

void CodeParts::compose(std::string& dst, bool with_issue, bool with_language) const {
    dst = stem;
    if (with_issue && issue)
        dst += *issue;
    if (with_language && language)
        dst += *language;
}

CodeParts dm_code_parts(xmlNode* ident) {
    if (ident == nullptr)
        return {null_body(DM_CODE_FIELDS), std::nullopt, std::nullopt};
    return dm_parts_of(dm_ident_elements(ident));
}

CodeParts pm_code_parts(xmlNode* ident) {
    if (ident == nullptr)
        return {null_body(PM_CODE_FIELDS), std::nullopt, std::nullopt};
    return pm_parts_of(pm_ident_elements(ident));
}

void build_dm_code(std::string& dst, xmlNode* ident, bool with_issue, bool with_language) {
    dm_code_parts(ident).compose(dst, with_issue, with_language);
}

void build_pm_code(std::string& dst, xmlNode* ident, bool with_issue, bool with_language) {
    pm_code_parts(ident).compose(dst, with_issue, with_language);
}

void build_external_pub_code(std::string& dst, xmlNode* ident) {
    dst.clear();
    xmlNode* code = find_child(ident, EXTERNAL_PUB_NAMES.code);
    if (code == nullptr)
        code = find_child(ident, EXTERNAL_PUB_NAMES.title);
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

namespace {

// Where a reference keeps the elements of the identity it names.
struct RefLookups {
    XPathExpr extension, code, issue, language;
};

// The lookups from a reference of the kind that `names` names to the parts of its code.
RefLookups ref_lookups(const ModuleNames& names) {
    return {XPathExpr(names.reference_extension_lookup), XPathExpr(names.reference_code_lookup),
            XPathExpr(names.reference_issue_lookup), XPathExpr(names.reference_language_lookup)};
}

IdentElements ref_elements(xmlNode* ref, const RefLookups& lookups) {
    return {first_xpath_node(nullptr, ref, lookups.extension),
            first_xpath_node(nullptr, ref, lookups.code),
            first_xpath_node(nullptr, ref, lookups.issue),
            first_xpath_node(nullptr, ref, lookups.language)};
}

} // namespace

void build_dm_ref_code(std::string& dst, xmlNode* ref, bool omit_issue) {
    static const RefLookups lookups = ref_lookups(DATA_MODULE_NAMES);
    IdentElements e = ref_elements(ref, lookups);
    dm_parts_of(e).compose(dst, !omit_issue, true);
    dst.insert(0, e.extension != nullptr ? "DME-" : "DMC-");
}

void build_pm_ref_code(std::string& dst, xmlNode* ref, bool omit_issue) {
    static const RefLookups lookups = ref_lookups(PUB_MODULE_NAMES);
    IdentElements e = ref_elements(ref, lookups);
    pm_parts_of(e).compose(dst, !omit_issue, true);
    dst.insert(0, e.extension != nullptr ? "PME-" : "PMC-");
}

void build_comment_ref_code(std::string& dst, xmlNode* ref) {
    static const XPathExpr code(COMMENT_REFERENCE_CODE_LOOKUP);
    static const XPathExpr language(COMMENT_REFERENCE_LANGUAGE_LOOKUP);
    dst = "COM-";
    xmlNode* code_element = first_xpath_node(nullptr, ref, code);
    for (const CodeField& field : COMMENT_CODE_FIELDS) {
        dst += field.separator;
        append_value(dst, get_prop(code_element, field.attribute));
    }
    if (xmlNode* lang = first_xpath_node(nullptr, ref, language)) {
        dst += '_';
        append_value(dst, get_prop(lang, LANGUAGE_CODE.current));
        dst += '-';
        append_value(dst, get_prop(lang, COUNTRY_CODE.current));
    }
}

void build_comment_code(std::string& dst, xmlNode* ident, bool with_language) {
    dst = "COM-";
    xmlNode* code_element = find_child(ident, COMMENT_NAMES.code);
    for (const CodeField& field : COMMENT_CODE_FIELDS) {
        dst += field.separator;
        append_value(dst, get_prop(code_element, field.attribute));
    }
    xmlNode* lang = with_language ? find_child(ident, LANGUAGE) : nullptr;
    if (lang != nullptr) {
        dst += '_';
        append_value(dst, get_prop(lang, LANGUAGE_CODE.current));
        dst += '-';
        append_value(dst, get_prop(lang, COUNTRY_CODE.current));
    }
}

void build_icn_ref_code(std::string& dst, xmlNode* ref) {
    dst.clear();
    if (ref != nullptr && ref->type == XML_ATTRIBUTE_NODE)
        append_value(dst, node_content(ref));
    else
        append_value(dst, get_prop(ref, ICN_REFERENCE_IDENT));
}

} // namespace pellux
