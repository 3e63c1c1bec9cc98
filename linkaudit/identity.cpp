/*
 * Classifies reference and address elements by name, finds the element that identifies them, and
 * builds from it the codes a reference is compared and reported by. identify_reference is the way
 * in: an external publication is handled here, and everything else goes to the
 * identify_module_reference template, which reads the tree through NodeTree, settles the switches
 * and ends in module_identity. The XPath expressions are function-local statics, built on first
 * use and shared by later calls.
 */
#include "linkaudit/identity.hpp"

#include "core/csdb/codes.hpp"
#include "core/csdb/element_names.hpp"
#include "core/xml/xpath.hpp"

#include <cstring>

namespace pellux::linkaudit {
namespace {

// The type is tested before the name because other nodes carry names too: the processing
// instruction <?externalPubRef?> would otherwise pass for the element.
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
    // A comment reference ends here as well; the comment check in kind_checks.cpp sets its kind
    // and codes itself.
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
        // With no default label, a compiler that warns about switches can point out a Kind that
        // was added without a word.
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

// The switches, not the parts present, decide what is kept: with only with_issue set and parts
// "_001-00" and "_en-US", `issue` becomes "001-00" and `language` stays empty.
ReferenceIdentity module_identity(Kind kind, bool older, Switches switches,
                                  const CodeParts& parts) {
    ReferenceIdentity id;
    id.kind = kind;
    if (older)
        id.vocabulary = Vocabulary::OLDER;
    id.switches = switches;
    parts.compose(id.code, switches.with_issue, switches.with_language);
    id.bare = parts.stem;
    // The issue and language that take part in the comparison, without their leading "_".
    if (switches.with_issue && parts.issue)
        id.issue = parts.issue->substr(1);
    // Both tests are needed: a data module reference sets its switch for a language anywhere
    // inside it, so its identification may still hold none.
    if (switches.with_language && parts.language)
        id.language = parts.language->substr(1);
    return id;
}

namespace {

// libxml2's nodes as identify_module_reference reads them.
struct NodeTree {
    using Node = xmlNode*;
    // The context can be null: a publication module reference without an identification still has
    // its issue looked up.
    Node first(Node context, const XPathExpr& expr) const {
        return first_xpath_node(nullptr, context, expr);
    }
    Node child(Node parent, const char* name) const { return find_child(parent, name); }
    bool is(Node node, const char* name) const {
        return node != nullptr && node->type == XML_ELEMENT_NODE &&
               std::strcmp(node_name(node), name) == 0;
    }
    // Any kind but DATA_MODULE is read as a publication module; the template passes only these
    // two.
    CodeParts code_parts(CodeKind kind, Node ident) const {
        return kind == CodeKind::DATA_MODULE ? dm_code_parts(ident) : pm_code_parts(ident);
    }
};

} // namespace

ReferenceIdentity identify_reference(xmlNode* ref) {
    // Null and elements that are no reference also go this way and come back with Kind::NONE and
    // empty codes.
    if (reference_kind(ref) != Kind::EXTERNAL_PUB)
        return identify_module_reference(NodeTree(), ref);
    ReferenceIdentity id;
    // Switches, issue and language keep their defaults, so only the code takes part in the
    // comparison.
    id.kind = Kind::EXTERNAL_PUB;
    xmlNode* ident = reference_ident(id.kind, ref);
    build_external_pub_code(id.code, ident);
    // Reports find the identification by element name, which a processing instruction
    // or other node of the same name before it cannot shadow.
    static const XPathExpr report_ident(EXTERNAL_PUB_NAMES.reference_ident);
    build_external_pub_code(id.bare, first_xpath_node(nullptr, ref, report_ident));
    return id;
}

} // namespace pellux::linkaudit
