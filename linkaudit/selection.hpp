// Which elements of a target are its references.
#pragma once

#include "core/xml_handles.hpp"

#include <vector>

namespace pellux::linkaudit {

// The reference elements of `doc`, in document order: every dmRef, pmRef and refpm, every
// refdm that has a child element, and with `external` every externalPubRef; with
// `content_only` only those below a content element. Names are matched in no namespace, as
// the XPath name tests "//dmRef|//pmRef|//refdm[*]|//refpm" (and "//content//..." for
// content only) do. Empty for a null doc; the nodes belong to doc.
std::vector<xmlNode*> select_references(xmlDoc* doc, bool content_only, bool external);

} // namespace pellux::linkaudit
