// pellux-citations: lists the references of CSDB objects and the files they point at.
#pragma once

namespace pellux::citations {

// The name in front of this tool's error messages and in its version banner.
inline constexpr const char* TOOL_NAME = "pellux-citations";
inline constexpr const char* TOOL_VERSION = "1.3.1";

// Runs pellux-citations with the given command line; returns the exit status: 0, or 2 after
// an unknown option.
int citations_main(int argc, char** argv);

} // namespace pellux::citations
