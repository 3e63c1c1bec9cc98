// The reference lister's json format: one JSON Lines record per reference.
#pragma once

#include "core/run/json_output.hpp"

#include <optional>
#include <string>

namespace pellux::citations {

// The record of one reference of `source`: source, code and, when files were looked for,
// file (the directory entry found, or null when none was).
Json citation_json(const std::string& source, const std::string& code,
                   const std::optional<std::string>* file);

} // namespace pellux::citations
