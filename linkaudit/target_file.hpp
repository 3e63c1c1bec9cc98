// A checked target's bytes as they are written back, and writing them to standard output.
#pragma once

#include "core/base/result.hpp"
#include "core/xml/xml_handles.hpp"

#include <string>
#include <string_view>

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

// Whether the regular file `path` holds exactly what serialize_target gives for `doc`. False
// when it cannot be read or the document cannot be serialized. The document is left as it was
// (walked_as_target changes it for a moment).
bool file_holds_target(xmlDoc* doc, const std::string& path);

// As file_holds_target, for a file whose whole bytes are `bytes`.
bool bytes_hold_target(xmlDoc* doc, std::string_view bytes);

// Whether the walk of core/xml/saved_form (with the serializer for what stands around the root
// element) shows that `bytes` are what serialize_target gives for `doc`; false when they
// differ or the walk cannot tell. The root element is put back in place before it returns.
bool walked_as_target(xmlDoc* doc, std::string_view bytes);

} // namespace pellux::linkaudit
