// The true lines of a document's elements, past the 16-bit line field of libxml2's nodes.
#pragma once

#include "core/xml/xml_handles.hpp"

#include <unordered_map>

namespace pellux {

// The true line of every element whose start tag ends on line 65535 or later, where libxml2's
// own 16-bit field saturates, as a read with ReadOptions::true_lines records them. It names
// the elements by address: it answers for the document's own elements while they live.
class ElementLines {
  public:
    // Notes that the start tag of `node` ended on `line`.
    void note(const xmlNode* node, long line) { late_[node] = line; }
    // The line on which the parser finished the start tag of `node`: the true line where one
    // was noted, libxml2's (at most 65535) otherwise; 0 for null.
    long of(const xmlNode* node) const;

  private:
    std::unordered_map<const xmlNode*, long> late_;
};

// The line of `node` as `lines` know it (ElementLines::of).
inline long element_line(const xmlNode* node, const ElementLines& lines) {
    return lines.of(node);
}

} // namespace pellux
