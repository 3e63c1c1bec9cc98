// The command-line frame the three tools share: the option loop with the suite's --help and
// --version, usage and version output, and the error form.
#pragma once

#include <getopt.h>

#include <cstdarg>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pellux {

// The version of the suite as a whole, for a tool that has no version of its own.
extern const char* const suite_version;

// The exit status of a usage error: an unknown option or an option without its value.
inline constexpr int USAGE_ERROR = 2;

// What the frame needs to know of a tool: the name its messages and banner carry, its version
// text, and the function that prints its usage text.
struct ToolFrame {
    const char* name;
    const char* version;
    void (*usage)();
};

// One tool's command line as its parser gives it: the settings, the operands in command-line
// order, and the exit status when the run ends at the command line (then nothing is to run).
template <typename Settings> struct CommandLine {
    Settings settings;
    std::vector<std::string> operands;
    std::optional<int> exit_status;
};

// Takes the options of argv with getopt_long (options and operands may be mixed, "--" ends
// the options): `short_options` is the tool's option string, holding "h?", and
// `long_options` the tool's own long options besides the suite's --help (the same as -h) and
// --version (a tool's long option returns a value of its own, never '?' or 0x100). `take` gets
// every other option with its value (or null), in command-line order. The first of these ends the
// command line with the status returned: -h, -? or --help prints the usage (0); --version prints
// the banner (0); an unknown option or a missing value gets the parser's own message on standard
// error, then the usage (USAGE_ERROR). Otherwise fills `operands` and returns nullopt.
std::optional<int> take_options(int argc, char** argv, const ToolFrame& tool,
                                const char* short_options,
                                const std::function<void(int option, const char* value)>& take,
                                std::vector<std::string>& operands,
                                std::span<const struct option> long_options = {});

// Prints each line followed by a newline on standard output.
void show_usage(std::initializer_list<const char*> lines);

// Prints "<tool> (pellux-tools) <version>" and "Using libxml <version>" on standard output.
void show_version(const char* tool, const char* version);

// Prints "<tool>: ERROR: " and the formatted text on standard error (the text carries its
// own line end), as one message.
void print_error(const char* tool, const char* format, ...) __attribute__((format(printf, 2, 3)));

// printf into a std::string, of any length.
std::string format_text(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// The number of CPUs this process may run on (at least 1): the default number of jobs.
unsigned available_cpus();

// Reads the value of -j/--jobs: a whole number from 1 up. False when `text` is none.
bool parse_jobs(const char* text, unsigned& jobs);

// take_options for a tool with workers: -j N and --jobs=N (`short_options` holds "j:") set
// `jobs` (the last value counts; available_cpus() when none is given) and never reach
// `take`; `long_options` are the tool's others. A value that is no number of jobs ends the
// command line, once the options are taken, with "<tool>: ERROR: Invalid number of jobs:
// <value>" and USAGE_ERROR.
std::optional<int>
take_options_with_jobs(int argc, char** argv, const ToolFrame& tool, const char* short_options,
                       const std::function<void(int option, const char* value)>& take,
                       std::vector<std::string>& operands, unsigned& jobs,
                       std::span<const struct option> long_options = {});

// Runs a tool's work, `run` over the command line, with closed standard streams held closed
// and the buffered standard streams begun first, then checks standard output: when a write to it
// failed, prints "<tool>: ERROR: Could not write standard output: <reason>" and returns
// OUTPUT_FAILED_STATUS; otherwise `run`'s status. An exception that leaves `run` (memory that
// ran out: "<tool>: ERROR: Out of memory"; any other: "<tool>: ERROR: Could not go on:
// <what>") ends the run with the fault status (set_fault_status) once every pending
// temporary file is removed, and so does one that would end the process in std::terminate.
int run_with_checked_output(const char* tool, int (*run)(int argc, char** argv), int argc,
                            char** argv);

// The status the running tool's run ends with when an exception ends it: 1 unless the tool
// sets another once it knows what the run does (the checker's writing runs: 3, as for a
// target that could not be written).
void set_fault_status(int status);

// The name the running tool's messages carry ("pellux-tools" outside a run).
const char* running_tool_name();

} // namespace pellux
