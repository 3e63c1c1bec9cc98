// The command line the three tools share: --help and --version, usage errors and "--".
#include "tests/linkaudit_fixtures.hpp"

#include <libxml/xmlversion.h>
#include <sys/stat.h>

#include <iterator>
#include <regex>

using namespace pellux::test;
using namespace pellux::test::la;

namespace {

struct Tool {
    std::string bin;
    std::string name;
    std::string version;
    // What the parser reports for the operands "-odd.XML DMC-A.XML" taken as options: the
    // first letter of "odd" that the tool has no option for.
    std::string odd_error;
    // The options that, with "--" before the operands, show that -odd.XML was read as a file.
    std::vector<std::string> listing;
    std::string listed;
};

std::vector<Tool> tools() {
    return {
        {PELLUX_LINKAUDIT_BIN,
         "pellux-linkaudit",
         "1.2.1",
         "invalid option -- 'o'",
         {"-l"},
         code("999") + "\n"},
        {PELLUX_INVENTORY_BIN,
         "pellux-inventory",
         PELLUX_SUITE_VERSION,
         "invalid option -- 'd'",
         {"-c"},
         "DMC-A.XML\tEX-A-00-00-00-00A-040A-D\t\n"},
        {PELLUX_CITATIONS_BIN,
         "pellux-citations",
         "1.3.1",
         "invalid option -- 'o'",
         {"-a"},
         "DMC-EX-A-00-00-00-00A-999A-D\n"},
    };
}

// The usage text that `bin -h` prints.
std::string usage_of(const std::string& bin, const TempDir& dir) {
    Command command;
    command.binary = bin;
    command.args = {"-h"};
    command.cwd = dir.path();
    pellux::test::Run help = run(command);
    EXPECT_EQ(help.status, 0);
    return help.out;
}

} // namespace

TEST(SuiteCommandLine, HelpVersionUsageErrorsAndTheEndOfOptions) {
    TempDir dir;
    // What `*.XML` expands to in a folder holding a file whose name begins with a hyphen.
    dir.write("-odd.XML", data_module(Module().info("030").content(dm_ref("999"))));
    dir.write("DMC-A.XML", data_module(Module()));
    const std::vector<std::string> glob = {"-odd.XML", "DMC-A.XML"};
    for (const Tool& tool : tools()) {
        SCOPED_TRACE(tool.name);
        const std::string usage = usage_of(tool.bin, dir);
        const std::string banner = tool.name + " (pellux-tools) " + tool.version +
                                   "\nUsing libxml " + LIBXML_VERSION_STRING "\n";
        const RunCase cases[] = {
            {{"--help"}, usage, "", 0},
            {{"-?", "--bogus"}, usage, "", 0},
            {{"--version", "-x"}, banner, "", 0},
            {{"--help", "--version"}, usage, "", 0},
            {{"-x", "-h"}, usage, tool.bin + ": invalid option -- 'x'\n", 2},
            {{"--bogus"}, usage, tool.bin + ": unrecognized option '--bogus'\n", 2},
            {{"--version=1"},
             usage,
             tool.bin + ": option '--version' doesn't allow an argument\n",
             2},
            {glob, usage, tool.bin + ": " + tool.odd_error + "\n", 2},
            // The shared reporting options: a format no tool writes, and --format without
            // its value.
            {{"--format=xml", "--strict"}, "", tool.name + ": ERROR: Unknown format: xml\n", 2},
            {{"--strict", "--format"},
             usage,
             tool.bin + ": option '--format' requires an argument\n",
             2},
        };
        for (const RunCase& c : cases)
            expect_run(dir, tool.bin, c.args, c.out, c.err, c.status);
        // Standard input that the run leaves unread, more than a pipe holds: the harness's
        // write fails once the program has gone, and neither is hurt.
        expect_run(dir, tool.bin, {"-h"}, usage, "", 0, std::string(1 << 20, 'x'));
        std::vector<std::string> ended = tool.listing;
        ended.push_back("--");
        ended.insert(ended.end(), glob.begin(), glob.end());
        expect_run(dir, tool.bin, ended, tool.listed, "", 0);
    }
}

TEST(SuiteCommandLine, AMissingOptionValueIsAUsageError) {
    TempDir dir;
    const std::string usage = usage_of(PELLUX_LINKAUDIT_BIN, dir);
    for (const char* option : {"-d", "-m", "-s", "-t"}) {
        expect_run(dir, PELLUX_LINKAUDIT_BIN, {"-c", option}, usage,
                   std::string(PELLUX_LINKAUDIT_BIN) + ": option requires an argument -- '" +
                       (option + 1) + "'\n",
                   2);
    }
}

// A name that opens as anything but a regular file (a FIFO here, which no one writes to) is
// never waited on, wherever it comes from (a directory walk, an operand): it is reported as
// not a regular file, a problem under --strict. Standard input is read, pipe or not.
TEST(SuiteCommandLine, NamesThatAreNotRegularFilesAreNotRead) {
    TempDir dir;
    dir.write("DMC-A.XML", data_module(Module()));
    ASSERT_EQ(mkfifo((dir / "DMC-FIFO.XML").c_str(), 0644), 0);
    const std::string refused = "I/O error : DMC-FIFO.XML: not a regular file\n";
    struct Case {
        std::string bin;
        RunCase run;
        std::string input = "";
    };
    const Case cases[] = {
        {PELLUX_INVENTORY_BIN,
         {{"--strict", "-c"}, "DMC-A.XML\tEX-A-00-00-00-00A-040A-D\t\n", refused, 1}},
        {PELLUX_LINKAUDIT_BIN,
         {{"--strict", "-d", "."},
          "",
          "pellux-linkaudit: ERROR: Could not read ./DMC-FIFO.XML: not a regular file\n",
          1}},
        {PELLUX_CITATIONS_BIN,
         {{"--strict", "-a", "--", "DMC-FIFO.XML", "DMC-A.XML"}, "", refused, 1}},
        {PELLUX_CITATIONS_BIN,
         {{"-a", "-"}, "DMC-EX-A-00-00-00-00A-999A-D\n", "", 0},
         data_module(Module().content(dm_ref("999")))},
    };
    for (const Case& c : cases) {
        Command command{c.bin, c.run.args, dir.path(), c.input, ""};
        command.time_limit_seconds = 60;
        expect_run(command, c.run.out, c.run.err, c.run.status);
    }
}

// Workers that cannot start (no further process may be made: a limit that root would ignore,
// so the runs are the unprivileged user's) leave the work to the calling thread: the output,
// the messages and the status of a run with workers, after a warning for each set of workers.
TEST(SuiteResources, WorkersThatCannotStartLeaveTheRunToTheCallingThread) {
    TempDir dir;
    dir.copy_from(PELLUX_EXAMPLES_DIR);
    dir.hand_to_runner();
    std::vector<std::string> objects = dir.list_xml();
    std::vector<std::string> cited = {"-f"};
    cited.insert(cited.end(), objects.begin(), objects.end());
    const std::pair<const char*, std::vector<std::string>> runs[] = {
        {PELLUX_LINKAUDIT_BIN, {"-v", "-d", "."}},
        {PELLUX_INVENTORY_BIN, {"-c", "-T", "-I"}},
        {PELLUX_CITATIONS_BIN, cited},
    };
    for (const auto& [bin, args] : runs) {
        SCOPED_TRACE(bin);
        if (std::string why = unprivileged_skip_reason(bin); !why.empty())
            GTEST_SKIP() << why;
        Command command{bin, {"-j", "4"}, dir.path(), "", "", Output::CAPTURED, true};
        command.args.insert(command.args.end(), args.begin(), args.end());
        pellux::test::Run with_workers = run(command);
        // Under AddressSanitizer the leak check at the end needs a thread of its own.
        command.shell_prefix =
            "prlimit --nproc=1 --pid $$; export ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\";";
        pellux::test::Run alone = run(command);
        // As many workers as the set has objects, at most the four asked for.
        const std::regex warning(std::string(bin).substr(std::string(bin).rfind('/') + 1) +
                                 ": WARNING: Could not start ([1-4]) of \\1 workers: Resource "
                                 "temporarily unavailable\n");
        std::string messages = std::regex_replace(alone.err, warning, "");
        size_t warnings = static_cast<size_t>(
            std::distance(std::sregex_iterator(alone.err.begin(), alone.err.end(), warning),
                          std::sregex_iterator()));
        EXPECT_GE(warnings, 1u) << describe(command, alone, dir.path());
        EXPECT_EQ(alone.out, with_workers.out);
        EXPECT_EQ(messages, with_workers.err);
        EXPECT_EQ(alone.status, with_workers.status);
    }
}
