// --keep-format: a copy spliced in the place of an element is laid out as that element was, so
// that its lines stand in line with their neighbours instead of keeping the indentation of the
// object it was copied from.
#pragma once

#include "core/xml/xml_handles.hpp"

#include <optional>
#include <string>

namespace pellux::linkaudit {

// How an element's element children stood in the file: on lines of their own (with the white
// space before the first, between them and after the last), or on the element's own line.
struct Layout {
    bool own_lines = false;
    std::string before_first; // e.g. "\n      "
    std::string between;      // e.g. "\n      "
    std::string after_last;   // e.g. "\n    "
};

// The layout of `element`: nullopt when it has no element child or holds text that is not
// white space (mixed content, which is left as it is).
std::optional<Layout> layout_of(const xmlNode* element);

// Lays out `copy` (an element of no namespace, in no tree or in one) as `layout` says: the
// white-space text between its element children is replaced by the layout's (on lines of their
// own, a level deeper below each child, indented by the step from `after_last` to
// `before_first`), or removed where the children stood on the element's line. Elements that
// hold other text than white space are left as they are. Only white-space text between
// elements changes.
void lay_out(xmlNode* copy, const Layout& layout);

// Whether `node` and everything below it is of no namespace (so that a copy of it outside its
// tree serializes as it does in place).
bool without_namespaces(const xmlNode* node);

} // namespace pellux::linkaudit
