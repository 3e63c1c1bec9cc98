// The kinds of reference and address the checker knows, where their identifications stand,
// and the code under which a reference is looked up in the registry.
#pragma once

#include "core/csdb/element_names.hpp"
#include "core/xml/xml_handles.hpp"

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

} // namespace pellux::linkaudit
