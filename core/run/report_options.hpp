// The reporting options the tools share: --format, --summary, --strict and --no-progress.
// Each means the same in every tool that takes it; a tool names the ones it takes.
#pragma once

#include "core/run/frame.hpp"

#include <getopt.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace pellux {

// How results are written: `text` is each tool's own output.
enum class Format { TEXT, GNU, GITHUB, JSON, SARIF, DOT, HTML };

// The reporting options of one tool, as the command line set them.
struct ReportOptions {
    Format format = Format::TEXT;
    bool summary = false;   // --summary: the run's figures at the end
    bool strict = false;    // --strict: every problem reported makes the status 1
    bool progress = true;   // --no-progress turns the progress line off
    std::string bad_format; // the --format value that named no format of the tool, if any
};

// The values getopt_long returns for the reporting options (none is '?' or 0x100).
inline constexpr int FORMAT_OPTION = 0x201;
inline constexpr int SUMMARY_OPTION = 0x202;
inline constexpr int STRICT_OPTION = 0x203;
inline constexpr int NO_PROGRESS_OPTION = 0x204;

// The long-option table for take_options holding the given reporting options (each one of
// the *_OPTION values above).
std::vector<struct option> report_long_options(std::initializer_list<int> options);

// Takes one reporting option into `report`: true when `option` is one, false for any other.
// --format takes a value among `formats`; any other value is kept in bad_format.
bool take_report_option(ReportOptions& report, int option, const char* value,
                        std::initializer_list<Format> formats);

// After the option loop: when --format named no format of the tool, prints
// "<tool>: ERROR: Unknown format: <value>" on standard error and returns USAGE_ERROR (as an
// unusable -j value does); otherwise nullopt.
std::optional<int> check_report_options(const ToolFrame& tool, const ReportOptions& report);

// The name of a format as --format takes it ("text", "gnu", "github", "json", "sarif", "dot",
// "html").
const char* format_name(Format format);

} // namespace pellux
