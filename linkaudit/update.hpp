// Refreshing a reference's address items (title, issue date, external publication items)
// from the address of the object it points at.
#pragma once

#include "core/xml_handles.hpp"
#include "linkaudit/identity.hpp"

namespace pellux::linkaudit {

// Puts a deep copy of `replacement` in the place of `old`, under old's element name, and
// frees old; when replacement is null, old is only removed. The copy belongs to old's
// document; replacement is only read. Does nothing when old is null. In a document that a
// FormatKeeper watches, old is left in place when the copy would differ from it only in
// white space, and the keeper may take old instead of its being freed.
void replace_node(xmlNode* old, xmlNode* replacement);

// Replaces each address item that `ref` (a reference of `kind`) already has by a copy of
// the same item of `source` (an address element), removing it where the source lacks it.
// Never adds an element; changes nothing but ref's items.
void update_address_items(Kind kind, xmlNode* ref, xmlNode* source);

} // namespace pellux::linkaudit
