#include "linkaudit/identity.hpp"

#include "core/csdb/codes.hpp"
#include "core/csdb/element_names.hpp"
#include "core/xml/xpath.hpp"

#include <cstring>

namespace pellux::linkaudit {
namespace {

bool named(const xmlNode* node, const char* name) {
    return node != nullptr && node->type == XML_ELEMENT_NODE &&
           std::strcmp(node_name(node), name) == 0;
}

} // namespace

Kind reference_kind(const xmlNode* ref) {
    if (DATA_MODULE_NAMES.reference.name(ref))
        return Kind::DATA_MODULE;
    if (PUB_MODULE_NAMES.reference.name(ref))
        return Kind::PUB_MODULE;
    if (named(ref, EXTERNAL_PUB_NAMES.reference))
        return Kind::EXTERNAL_PUB;
    return Kind::NONE;
}

Kind address_kind(const xmlNode* address) {
    if (DATA_MODULE_NAMES.address.name(address))
        return Kind::DATA_MODULE;
    if (PUB_MODULE_NAMES.address.name(address))
        return Kind::PUB_MODULE;
    if (named(address, EXTERNAL_PUB_NAMES.address))
        return Kind::EXTERNAL_PUB;
    if (named(address, COMMENT_NAMES.address))
        return Kind::COMMENT;
    return Kind::NONE;
}

const char* kind_word(Kind kind) {
    switch (kind) {
    case Kind::DATA_MODULE:
        return "data module";
    case Kind::PUB_MODULE:
        return "pub module";
    case Kind::EXTERNAL_PUB:
        return "external pub";
    case Kind::GRAPHIC:
        return "graphic";
    case Kind::INTERNAL:
        return "internal id";
    case Kind::FRAGMENT:
        return "fragment";
    case Kind::APPLICABILITY:
        return "applicability";
    case Kind::COMMENT:
        return "comment";
    case Kind::NONE:
        break;
    }
    return "";
}

xmlNode* reference_ident(Kind kind, xmlNode* ref) {
    static const XPathExpr dm(DATA_MODULE_NAMES.reference_ident_lookup);
    static const XPathExpr pm(PUB_MODULE_NAMES.reference_ident_lookup);
    switch (kind) {
    case Kind::DATA_MODULE:
        return first_xpath_node(nullptr, ref, dm);
    case Kind::PUB_MODULE:
        return first_xpath_node(nullptr, ref, pm);
    case Kind::EXTERNAL_PUB:
        return find_child(ref, EXTERNAL_PUB_NAMES.reference_ident);
    default:
        break;
    }
    return nullptr;
}

xmlNode* address_ident(Kind kind, xmlNode* address) {
    static const XPathExpr dm(DATA_MODULE_NAMES.ident_lookup);
    static const XPathExpr pm(PUB_MODULE_NAMES.ident_lookup);
    switch (kind) {
    case Kind::DATA_MODULE:
        return first_xpath_node(nullptr, address, dm);
    case Kind::PUB_MODULE:
        return first_xpath_node(nullptr, address, pm);
    case Kind::EXTERNAL_PUB:
        return find_child(address, EXTERNAL_PUB_NAMES.ident);
    case Kind::COMMENT:
        return find_child(address, COMMENT_NAMES.ident);
    default:
        break;
    }
    return nullptr;
}

namespace {

// The issue and language that take part in the comparison, without their leading "_".
void take_parts(ReferenceIdentity& id, const CodeParts& parts) {
    if (id.switches.with_issue && parts.issue)
        id.issue = parts.issue->substr(1);
    if (id.switches.with_language && parts.language)
        id.language = parts.language->substr(1);
}

} // namespace

ReferenceIdentity identify_reference(xmlNode* ref) {
    ReferenceIdentity id;
    id.kind = reference_kind(ref);
    if (DATA_MODULE_NAMES.reference.older_name(ref) || PUB_MODULE_NAMES.reference.older_name(ref))
        id.vocabulary = Vocabulary::OLDER;
    xmlNode* ident = reference_ident(id.kind, ref);
    switch (id.kind) {
    case Kind::DATA_MODULE: {
        // A data module reference names an issue or a language anywhere inside it.
        static const XPathExpr issue(ISSUE_ANYWHERE_LOOKUP);
        static const XPathExpr language(LANGUAGE_ANYWHERE_LOOKUP);
        id.switches.with_issue = first_xpath_node(nullptr, ref, issue) != nullptr;
        id.switches.with_language = first_xpath_node(nullptr, ref, language) != nullptr;
        CodeParts parts = dm_code_parts(ident);
        parts.compose(id.code, id.switches.with_issue, id.switches.with_language);
        id.bare = parts.stem;
        take_parts(id, parts);
        break;
    }
    case Kind::PUB_MODULE: {
        // A publication module reference names them in its identification only.
        static const XPathExpr issue(ISSUE_LOOKUP);
        id.switches.with_issue = first_xpath_node(nullptr, ident, issue) != nullptr;
        id.switches.with_language = find_child(ident, LANGUAGE) != nullptr;
        CodeParts parts = pm_code_parts(ident);
        parts.compose(id.code, id.switches.with_issue, id.switches.with_language);
        id.bare = parts.stem;
        take_parts(id, parts);
        break;
    }
    case Kind::EXTERNAL_PUB: {
        build_external_pub_code(id.code, ident);
        // Reports find the identification by element name, which a processing instruction
        // or other node of the same name before it cannot shadow.
        static const XPathExpr report_ident(EXTERNAL_PUB_NAMES.reference_ident);
        build_external_pub_code(id.bare, first_xpath_node(nullptr, ref, report_ident));
        break;
    }
    default:
        break;
    }
    return id;
}

} // namespace pellux::linkaudit
