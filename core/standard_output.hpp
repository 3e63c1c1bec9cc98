// Standard output as a result of the run: a write that fails (a full disk, a closed stream, a
// reader that went away) is a failure of the run, not a silent loss.
#pragma once

namespace pellux {

// The status a tool ends with when its standard output could not be written.
inline constexpr int OUTPUT_FAILED_STATUS = 3;

// Keeps a closed standard output or error closed for good: each gets /dev/null opened for
// reading only, so that writes to it still fail and no file the tool opens later can take
// its descriptor (and receive the output or the messages).
void hold_closed_standard_streams();

// Flushes standard output (for a reader that merges it with standard error, or before the
// run ends). A failure is remembered for finish_standard_output, with its reason.
void flush_standard_output();

// Flushes standard output and checks that every write to it succeeded. If not, prints
// "<tool>: ERROR: Could not write standard output: <reason>" on standard error and returns
// OUTPUT_FAILED_STATUS; otherwise returns `status`.
int finish_standard_output(const char* tool, int status);

// Runs a tool's work, `run` over the command line, with closed standard streams held closed
// first; the status is `run`'s, or OUTPUT_FAILED_STATUS when standard output failed.
int run_with_checked_output(const char* tool, int (*run)(int argc, char** argv), int argc,
                            char** argv);

} // namespace pellux
