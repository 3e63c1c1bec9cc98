// Standard output as a result of the run: a write that fails (a full disk, a closed stream, a
// reader that went away) is a failure of the run, not a silent loss.
#pragma once

#include "core/base/result.hpp"

namespace pellux {

// The status a tool ends with when its standard output could not be written.
inline constexpr int OUTPUT_FAILED_STATUS = 3;

// Keeps a closed standard output or error closed for good: each gets /dev/null opened for
// reading only, so that writes to it still fail and no file the tool opens later can take
// its descriptor (and receive the output or the messages).
void hold_closed_standard_streams();

// Writes what the standard streams hold (StandardStreams::flush). A failure is remembered for
// finish_standard_output, with its reason.
void flush_standard_output();

// Flushes standard output and checks that every write to it since the last check succeeded.
// Fails with the reason of the first write that failed.
Result finish_standard_output();

} // namespace pellux
