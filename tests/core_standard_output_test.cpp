// Standard output that cannot be written fails the run, in all three tools.
#include "tests/support/cli_harness.hpp"

#include <gtest/gtest.h>

#include <signal.h>

using namespace pellux::test;

namespace {

// Its infoCode is 040 while the module below has 050, so a module never refers to itself.
const std::string dm_ref =
    "<dmRef><dmRefIdent><dmCode modelIdentCode='EX' systemDiffCode='A' systemCode='00' "
    "subSystemCode='0' subSubSystemCode='0' assyCode='00' disassyCode='00' "
    "disassyCodeVariant='A' infoCode='040' infoCodeVariant='A' itemLocationCode='D'/>"
    "</dmRefIdent></dmRef>";

// A data module with `references` references to one unregistered object.
std::string module(int references) {
    // The references are identical, so the count changes only the size of the module and of what
    // is reported for it.
    std::string content;
    for (int i = 0; i < references; ++i)
        content += dm_ref;
    return "<dmodule><identAndStatusSection><dmAddress><dmIdent><dmCode modelIdentCode='EX' "
           "systemDiffCode='A' systemCode='00' subSystemCode='0' subSubSystemCode='0' "
           "assyCode='00' disassyCode='00' disassyCodeVariant='A' infoCode='050' "
           "infoCodeVariant='A' itemLocationCode='D'/><language languageIsoCode='en' "
           "countryIsoCode='US'/><issueInfo issueNumber='001' inWork='00'/></dmIdent>"
           "<dmAddressItems><issueDate year='2020' month='01' day='01'/><dmTitle><techName>T"
           "</techName></dmTitle></dmAddressItems></dmAddress><dmStatus/></identAndStatusSection>"
           "<content>" +
           content + "</content></dmodule>\n";
}

} // namespace

// Runs each tool with each of its argument lists against each kind of output: 3 tools, 3 lists and
// 4 outputs make 36 runs. Help is among them, as it has to reach standard output too.
TEST(StandardOutput, AWriteThatFailsEndsTheRunWithThree) {
    TempDir dir;
    dir.write("DMC-SMALL.XML", module(1));
    dir.write("DMC-BIG.XML", module(3000)); // far more output than one buffer holds
    struct Tool {
        // The name is kept apart from the binary's path because the error message starts with it.
        std::string name;
        std::string binary;
        std::vector<std::vector<std::string>> runs;
    } tools[] = {
        {"pellux-linkaudit",
         PELLUX_LINKAUDIT_BIN,
         {{"-h"}, {"-l", "-t", "DMC-SMALL.XML"}, {"-q", "-v", "-t", "DMC-BIG.XML"}}},
        {"pellux-inventory", PELLUX_INVENTORY_BIN, {{"-h"}, {"DMC-SMALL.XML"}, {"-R"}}},
        {"pellux-citations",
         PELLUX_CITATIONS_BIN,
         {{"-h"}, {"-a", "DMC-SMALL.XML"}, {"-a", "DMC-BIG.XML"}}},
    };
    // With SIGPIPE ignored, the write itself fails with "Broken pipe" and the tool can report it.
    // With the signal's default action the process ends at that write, before it can print a
    // message.
    struct Case {
        Output output;
        std::string reason; // empty: the run ends quietly by SIGPIPE
    } cases[] = {
        {Output::FULL, "No space left on device"},
        {Output::CLOSED, "Bad file descriptor"},
        {Output::BROKEN_PIPE_IGNORED, "Broken pipe"},
        {Output::BROKEN_PIPE, ""},
    };
    for (const Tool& tool : tools) {
        for (const std::vector<std::string>& args : tool.runs) {
            for (const Case& c : cases) {
                Command command{tool.binary, args, dir.path(), "", "", c.output};
                // 128 plus the signal number is the shell's way to give a death by signal as a
                // status: SIGPIPE is 13 on Linux, so 141.
                if (c.reason.empty())
                    expect_run(command, "", "", 128 + SIGPIPE);
                else
                    expect_run(command, "",
                               tool.name + ": ERROR: Could not write standard output: " + c.reason +
                                   "\n",
                               3);
            }
        }
    }
}
