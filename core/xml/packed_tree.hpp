// A node tree kept as a few bytes instead of libxml2 nodes, and rebuilt when it is needed:
// a tree of nodes costs some hundred bytes per element (the nodes, their properties, each
// name and text a block of its own), its packed form little more than its texts.
#pragma once

#include "core/xml/xml_handles.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace pellux {

// The packed form of the element `root` and everything below it: names, attributes and their
// values' nodes, namespace declarations and which one each name is in, text (written escaped
// or not), CDATA, comments, processing instructions, entity references and each node's line.
// nullopt when the tree holds a node of another kind, or a name in a namespace that no
// element of the tree declares (a tree that belongs to no document declares all it uses).
std::optional<std::string> pack_tree(const xmlNode* root);

// The tree `packed` (as pack_tree gave it) rebuilt, in no document: node for node what was
// packed, no text merged, each namespace declared where it was. Throws std::bad_alloc when
// libxml2 cannot make a node, std::invalid_argument for bytes that pack_tree did not give.
XmlNode unpack_tree(std::string_view packed);

} // namespace pellux
