// A checked target's bytes written to standard output, and compared with its file.
#pragma once

#include "core/base/result.hpp"

#include <string>

namespace pellux::linkaudit {

// Writes serialized target bytes to standard output (the target "-", read from standard
// input). Fails with the system's reason when the write fails.
Result write_standard_output(const std::string& data);

// Whether the regular file `path` holds exactly `data`: such a target is not written again.
// False when it cannot be read.
bool file_holds(const std::string& path, const std::string& data);

} // namespace pellux::linkaudit
