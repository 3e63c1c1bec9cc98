// The kinds of reference and address the checker knows, where their identifications stand,
// and the code under which a reference is looked up in the registry.
#pragma once

#include "core/csdb/codes.hpp"
#include "core/csdb/element_names.hpp"
#include "core/xml/xml_handles.hpp"
#include "core/xml/xpath.hpp"

#include <optional>
#include <string>

namespace pellux::linkaudit {

// The kinds of reference and address. The last five are the kinds that --check adds: a
// comment is registered like a module, the others are never registered.
enum class Kind {
    NONE,
    DATA_MODULE,
    PUB_MODULE,
    EXTERNAL_PUB,
    GRAPHIC,
    INTERNAL,
    FRAGMENT,
    APPLICABILITY,
    COMMENT,
};

// The kind of a reference element by its name (dmRef/refdm, pmRef/refpm, externalPubRef);
// Kind::NONE for any other node or null.
Kind reference_kind(const xmlNode* ref);
// The kind of an address element by its name (dmAddress/dmaddres, pmAddress/pmaddres,
// externalPubAddress, commentAddress); Kind::NONE for any other node or null.
Kind address_kind(const xmlNode* address);

// "data module", "pub module", "external pub", "graphic", "internal id", "fragment",
// "applicability" or "comment" (empty for Kind::NONE).
const char* kind_word(Kind kind);

// The identification element of a reference of `kind` (dmRefIdent or the refdm itself,
// pmRefIdent or the refpm itself, the externalPubRefIdent child); null when it has none.
// The node belongs to the reference's tree.
xmlNode* reference_ident(Kind kind, xmlNode* ref);
// The identification element of an address of `kind` (dmIdent or the dmaddres itself,
// pmIdent or the pmaddres itself, the externalPubIdent child); null when it has none.
xmlNode* address_ident(Kind kind, xmlNode* address);

// Which optional parts of the identity take part in a comparison. They come from the
// reference alone and are used for both sides.
struct Switches {
    bool with_issue = false;
    bool with_language = false;

    // 0..3, the index of this combination among the four.
    int index() const { return (with_issue ? 1 : 0) + (with_language ? 2 : 0); }
};

// A reference as the resolver compares and reports it, read from its current state.
struct ReferenceIdentity {
    Kind kind = Kind::NONE;
    Vocabulary vocabulary = Vocabulary::CURRENT; // of the reference element (refdm, refpm: older)
    Switches switches;
    std::string code; // the code compared: the identity with the parts the switches allow
    std::string bare; // the code reported: no issue and no language part
    // The issue ("001-00") and language ("en-US") the reference names, when its switches
    // take them into the comparison and its identification holds them.
    std::optional<std::string> issue;
    std::optional<std::string> language;
};

// Reads the kind, switches and codes of `ref`; kind is Kind::NONE (and the codes empty) for
// an element that is no reference.
ReferenceIdentity identify_reference(xmlNode* ref);

// The identity of a data or publication module reference of `kind` (`older`: written in the
// older vocabulary) whose switches and code parts are these.
ReferenceIdentity module_identity(Kind kind, bool older, Switches switches, const CodeParts& parts);

// What identify_reference reads of a data or publication module reference `ref` on any form
// of tree. A `Tree` gives, for its `Node` (a small value; `Node{}` is none):
//   first(context, expr)     the first node `expr` selects, as first_xpath_node;
//   child(parent, name)      the first child of that name, as find_child;
//   is(node, name)           whether it is an element of that name, as Names::name;
//   code_parts(kind, ident)  the parts of the identification's code, as dm_code_parts and
//                            pm_code_parts (none for none).
// Kind is Kind::NONE for any other element.
template <typename Tree>
ReferenceIdentity identify_module_reference(const Tree& tree, typename Tree::Node ref) {
    using Node = typename Tree::Node;
    const Names& dm = DATA_MODULE_NAMES.reference;
    const Names& pm = PUB_MODULE_NAMES.reference;
    const bool older = tree.is(ref, dm.older) || tree.is(ref, pm.older);
    Switches switches;
    if (tree.is(ref, dm.current) || tree.is(ref, dm.older)) {
        static const XPathExpr ident_lookup(DATA_MODULE_NAMES.reference_ident_lookup);
        // A data module reference names an issue or a language anywhere inside it.
        static const XPathExpr issue(ISSUE_ANYWHERE_LOOKUP);
        static const XPathExpr language(LANGUAGE_ANYWHERE_LOOKUP);
        Node ident = tree.first(ref, ident_lookup);
        switches.with_issue = tree.first(ref, issue) != Node{};
        switches.with_language = tree.first(ref, language) != Node{};
        return module_identity(Kind::DATA_MODULE, older, switches,
                               tree.code_parts(CodeKind::DATA_MODULE, ident));
    }
    if (tree.is(ref, pm.current) || tree.is(ref, pm.older)) {
        static const XPathExpr ident_lookup(PUB_MODULE_NAMES.reference_ident_lookup);
        // A publication module reference names them in its identification only.
        static const XPathExpr issue(ISSUE_LOOKUP);
        Node ident = tree.first(ref, ident_lookup);
        switches.with_issue = tree.first(ident, issue) != Node{};
        switches.with_language = tree.child(ident, LANGUAGE) != Node{};
        return module_identity(Kind::PUB_MODULE, older, switches,
                               tree.code_parts(CodeKind::PUB_MODULE, ident));
    }
    return {};
}

} // namespace pellux::linkaudit
