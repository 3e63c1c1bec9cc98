// A checked target's bytes as they are written back, and writing them to standard output.
#pragma once

#include "core/result.hpp"
#include "core/xml_handles.hpp"

#include <string>

namespace pellux::linkaudit {

// Serializes `doc` as xmlSaveFile does, except for one thing: libxml2 keeps the notation
// declarations of the internal subset in a hash table with a per-run random seed and
// writes them in its scan order, so saving the same document twice could give different
// bytes. Here they are written in ascending order of their names, so a saved target read
// and saved again comes out byte for byte the same. Returns false (out unspecified) when
// the document cannot be serialized.
bool serialize_target(xmlDoc* doc, std::string& out);

// Writes serialized target bytes to standard output (the target "-", read from standard
// input). Fails with the system's reason when the write fails.
Result write_standard_output(const std::string& data);

// Whether the regular file `path` holds exactly `data`: such a target is not written again.
// False when it cannot be read.
bool file_holds(const std::string& path, const std::string& data);

// Whether the regular file `path` holds exactly what serialize_target gives for `doc`, which
// is only read. False when it cannot be read or the document cannot be serialized.
bool file_holds_target(xmlDoc* doc, const std::string& path);

} // namespace pellux::linkaudit
