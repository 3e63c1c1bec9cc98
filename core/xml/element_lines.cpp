/*
 * Looks up a noted line only for elements at libxml2's 65535 ceiling; other nodes answer from
 * their own field.
 */
#include "core/xml/element_lines.hpp"

namespace pellux {

long ElementLines::of(const xmlNode* node) const {
    if (node == nullptr)
        return 0;
    if (node->type == XML_ELEMENT_NODE && node->line == 65535 && !late_.empty()) {
        if (auto found = late_.find(node); found != late_.end())
            return found->second;
    }
    return node->line;
}

} // namespace pellux
