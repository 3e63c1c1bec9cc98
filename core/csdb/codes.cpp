#include "core/csdb/codes.hpp"

#include "core/csdb/code_parts.hpp"
#include "core/csdb/element_names.hpp"
#include "core/xml/xpath.hpp"

#include <cstring>

namespace pellux {

namespace {

using code_parts::append_value;
using code_parts::NodeTree;

const NodeTree nodes;

} // namespace

void CodeParts::compose(std::string& dst, bool with_issue, bool with_language) const {
    dst = stem;
    if (with_issue && issue)
        dst += *issue;
    if (with_language && language)
        dst += *language;
}

CodeParts dm_code_parts(xmlNode* ident) {
    return code_parts::dm_code_parts_in(nodes, ident);
}

CodeParts pm_code_parts(xmlNode* ident) {
    return code_parts::pm_code_parts_in(nodes, ident);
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

code_parts::IdentElements<NodeTree> ref_elements(xmlNode* ref, const RefLookups& lookups) {
    return {first_xpath_node(nullptr, ref, lookups.extension),
            first_xpath_node(nullptr, ref, lookups.code),
            first_xpath_node(nullptr, ref, lookups.issue),
            first_xpath_node(nullptr, ref, lookups.language)};
}

} // namespace

void build_dm_ref_code(std::string& dst, xmlNode* ref, bool omit_issue) {
    static const RefLookups lookups = ref_lookups(DATA_MODULE_NAMES);
    code_parts::IdentElements<NodeTree> e = ref_elements(ref, lookups);
    code_parts::dm_parts_of(nodes, e).compose(dst, !omit_issue, true);
    dst.insert(0, e.extension != nullptr ? "DME-" : "DMC-");
}

void build_pm_ref_code(std::string& dst, xmlNode* ref, bool omit_issue) {
    static const RefLookups lookups = ref_lookups(PUB_MODULE_NAMES);
    code_parts::IdentElements<NodeTree> e = ref_elements(ref, lookups);
    code_parts::pm_parts_of(nodes, e).compose(dst, !omit_issue, true);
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
