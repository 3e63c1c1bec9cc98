// An attribute's value read in one pass, whatever entity references it is made of.
#pragma once

#include <libxml/tree.h>

#include <optional>
#include <string>

namespace pellux {

// The value of `attribute` as xmlGetProp and xmlNodeGetContent give it (text pieces and the
// replacement text of the entities it refers to, nested ones included), built in one growing
// buffer: libxml2 appends piece by piece to a new copy, which costs time quadratic in the
// number of pieces. nullopt when `attribute` is null or libxml2 would give no text.
std::optional<std::string> attribute_value(const xmlAttr* attribute);

// The value of the attribute `name` of the element `node` as xmlGetProp gives it (whatever
// its namespace, a default from the DTD included); nullopt when there is none.
std::optional<std::string> element_attribute(const xmlNode* node, const char* name);

} // namespace pellux
