// The two vocabularies in which data and publication module addresses and references are
// written, and addresses translated from one into the other, so that a copy into a reference
// is written in the reference's own vocabulary.
#pragma once

#include "core/xml/xml_handles.hpp"
#include "linkaudit/identity.hpp"

namespace pellux::linkaudit {

// The vocabulary of a reference element by its name: OLDER for refdm and refpm, CURRENT for
// any other.
Vocabulary reference_vocabulary(const xmlNode* ref);

// The vocabulary of an address element by its name: OLDER for dmaddres and pmaddres,
// CURRENT for any other.
Vocabulary address_vocabulary(const xmlNode* address);

// The address `address` (a data or publication module address of either vocabulary)
// translated into the other vocabulary: its code, issue, language, issue date and title, as
// far as it has them, with the element names and attributes that vocabulary uses and laid out
// as its addresses are, so that address_ident, source_items and recode_reference find them as
// in an address read from a file. A title's text is copied as it is; what the other
// vocabulary has no place for (a learn code, an information name variant, change marks) is
// left out. Null for any other kind of address, or when a copy cannot be made. `address` is
// only read; the result belongs to the caller and to no document.
XmlNode translated_address(Kind kind, xmlNode* address);

} // namespace pellux::linkaudit
