#include "core/run/frame.hpp"

#include "core/base/file_system.hpp"

#include "core/run/output.hpp"
#include "core/run/standard_output.hpp"
#include "core/write/pending_files.hpp"
#include "core/xml/xml_io.hpp"

#include <libxml/parser.h>
#include <sched.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <new>
#include <stdexcept>

namespace pellux {

const char* const suite_version = PELLUX_SUITE_VERSION;

namespace {

// What getopt_long returns for --version: no option letter.
constexpr int VERSION_OPTION = 0x100;

// Makes getopt start afresh, so a tool's main can run more than once in one process. Zero
// (rather than one) makes glibc's getopt re-initialise its internal state as well.
void reset_option_parser(bool report_errors) {
    optind = 0;
    opterr = report_errors ? 1 : 0;
}

// Flushes the usage or the banner just printed and gives the status the run ends with.
int ended(int status) {
    flush_standard_output();
    return status;
}

const char* running_tool = "pellux-tools";
int fault_status = 1;

// What the message of a run ended by `failure` says after "ERROR: ".
std::string fault_text(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return "Out of memory";
    } catch (const std::exception& e) {
        return std::string("Could not go on: ") + e.what();
    } catch (...) {
        return "Could not go on: an unknown failure";
    }
}

// Ends the run that `failure` stopped: its temporary files go, the message is written straight
// to standard error (the buffered streams may be what failed), and the fault status is given.
int ended_by_fault(const std::exception_ptr& failure) {
    remove_pending_files();
    std::string text = std::string(running_tool) + ": ERROR: " + fault_text(failure) + "\n";
    // Nowhere is left to say that this could not be written.
    (void)write_all(STDERR_FILENO, text);
    return fault_status;
}

// What would end the process in an abort (an exception out of a destructor or out of a
// thread) ends it as a fault of the run instead.
[[noreturn]] void terminated() {
    std::exception_ptr failure = std::current_exception();
    int status = ended_by_fault(
        failure != nullptr ? failure
                           : std::make_exception_ptr(std::logic_error("the program's own fault")));
    _exit(status);
}

} // namespace

void set_fault_status(int status) {
    fault_status = status;
}

const char* running_tool_name() {
    return running_tool;
}

std::optional<int> take_options(int argc, char** argv, const ToolFrame& tool,
                                const char* short_options,
                                const std::function<void(int option, const char* value)>& take,
                                std::vector<std::string>& operands,
                                std::span<const struct option> long_options) {
    std::vector<struct option> table = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, VERSION_OPTION},
    };
    table.insert(table.end(), long_options.begin(), long_options.end());
    table.push_back({nullptr, 0, nullptr, 0});
    // getopt answers both -? and a usage error with '?'. Without '?' in the option string
    // -? is an unknown option too, but getopt then sets optopt to '?' for it and to the
    // offending letter (or, for a long option, 0 or its value) for everything else. So the
    // options are taken with the parser silent, and only on a usage error taken again with its
    // messages on, up to that error, so that the message is the parser's own.
    std::string letters;
    for (const char* c = short_options; *c != '\0'; ++c) {
        if (*c != '?')
            letters += *c;
    }
    reset_option_parser(false);
    int option;
    while ((option = getopt_long(argc, argv, letters.c_str(), table.data(), nullptr)) != -1) {
        if (option == 'h' || (option == '?' && optopt == '?')) {
            tool.usage();
            return ended(0);
        }
        if (option == VERSION_OPTION) {
            show_version(tool.name, tool.version);
            return ended(0);
        }
        if (option == '?') {
            reset_option_parser(true);
            int again;
            do
                again = getopt_long(argc, argv, letters.c_str(), table.data(), nullptr);
            while (again != '?' && again != -1);
            tool.usage();
            return ended(USAGE_ERROR);
        }
        take(option, optarg);
    }
    operands.assign(argv + optind, argv + argc);
    return std::nullopt;
}

void show_usage(std::initializer_list<const char*> lines) {
    for (const char* line : lines) {
        print_out(line);
        print_out("\n");
    }
}

void show_version(const char* tool, const char* version) {
    print_out(std::string(tool) + " (pellux-tools) " + version + "\n");
    print_out(std::string("Using libxml ") + xmlParserVersion + "\n");
}

std::string format_text(const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<size_t>(length));
    }
    va_end(again);
    return text;
}

void print_error(const char* tool, const char* format, ...) {
    va_list args;
    va_start(args, format);
    print_err(std::string(tool) + ": ERROR: " + format_text(format, args));
    va_end(args);
}

unsigned available_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    int count = CPU_COUNT(&set);
    return count > 0 ? static_cast<unsigned>(count) : 1;
}

bool parse_jobs(const char* text, unsigned& jobs) {
    if (text == nullptr || *text < '0' || *text > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    unsigned long value = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || value == 0 || value > std::numeric_limits<unsigned>::max())
        return false;
    jobs = static_cast<unsigned>(value);
    return true;
}

std::optional<int>
take_options_with_jobs(int argc, char** argv, const ToolFrame& tool, const char* short_options,
                       const std::function<void(int option, const char* value)>& take,
                       std::vector<std::string>& operands, unsigned& jobs,
                       std::span<const struct option> long_options) {
    std::vector<struct option> table(long_options.begin(), long_options.end());
    table.push_back({"jobs", required_argument, nullptr, 'j'});
    jobs = available_cpus();
    std::optional<std::string> refused;
    auto take_or_jobs = [&](int option, const char* value) {
        if (option != 'j')
            take(option, value);
        else if (parse_jobs(value, jobs))
            refused.reset();
        else
            refused = value != nullptr ? value : "";
    };
    std::optional<int> status =
        take_options(argc, argv, tool, short_options, take_or_jobs, operands, table);
    if (status || !refused)
        return status;
    print_error(tool.name, "Invalid number of jobs: %s\n", refused->c_str());
    StandardStreams::get().flush();
    return USAGE_ERROR;
}

int run_with_checked_output(const char* tool, int (*run)(int argc, char** argv), int argc,
                            char** argv) {
    running_tool = tool;
    fault_status = 1;
    std::set_terminate(terminated);
    hold_closed_standard_streams();
    StandardStreams::get().begin();
    // libxml2 is set up once, before any thread of the run starts, and cleaned up once after
    // the last, whatever the tool and the number of jobs.
    prepare_libxml2_for_threads();
    int status;
    try {
        status = run(argc, argv);
    } catch (...) {
        // What was written before goes out first, where it still can.
        try {
            StandardStreams::get().flush();
        } catch (...) {
        }
        status = ended_by_fault(std::current_exception());
    }
    xmlCleanupParser();
    if (Result output = finish_standard_output(); !output) {
        print_error(tool, "Could not write standard output: %s\n", output.reason().c_str());
        StandardStreams::get().flush();
        return OUTPUT_FAILED_STATUS;
    }
    return status;
}

} // namespace pellux
