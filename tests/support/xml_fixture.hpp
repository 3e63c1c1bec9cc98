// Parsing XML text for unit tests.
#pragma once

#include "core/xml/xml_handles.hpp"

#include <string>

namespace pellux::test {

// Parses `text` (no network, no messages); fails the test when it is not well-formed.
XmlDoc parse(const std::string& text);

// The first element of `doc` (depth first) whose name is `name`, or null.
xmlNode* element(xmlDoc* doc, const char* name);

} // namespace pellux::test
