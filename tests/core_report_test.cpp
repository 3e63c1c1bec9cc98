// The reporting pieces the tools share: the reporting options, JSON output and the progress
// line (on a pseudo-terminal and on a pipe).
#include "core/run/json_output.hpp"
#include "core/run/output.hpp"
#include "core/run/progress.hpp"
#include "core/run/report_options.hpp"
#include "tests/support/in_process.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pellux;

namespace {

// Writes nothing, so no help text mixes with the messages that a test captures.
void no_usage() {}

// An empty status means that the options were accepted and the run would go on; otherwise it holds
// the exit code.
struct Parsed {
    ReportOptions report;
    std::optional<int> status;
};

Parsed parse(std::vector<std::string> args) {
    // Option parsing takes the first argument as the program's name. argv then points into the
    // strings of args, so args must not change once the pointers are gathered.
    args.insert(args.begin(), "tool");
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    Parsed parsed;
    std::vector<std::string> operands;
    std::vector<struct option> options =
        report_long_options({FORMAT_OPTION, SUMMARY_OPTION, STRICT_OPTION, NO_PROGRESS_OPTION});
    // The list of formats is what this tool accepts: sarif or xml is refused here because only
    // TEXT and JSON are named.
    auto take = [&](int option, const char* value) {
        take_report_option(parsed.report, option, value, {Format::TEXT, Format::JSON});
    };
    const ToolFrame tool{"tool", "1", no_usage};
    parsed.status = take_options(static_cast<int>(argv.size()), argv.data(), tool, "h?", take,
                                 operands, options);
    // The check across options runs only when parsing set no status, so an earlier usage error
    // keeps its exit code.
    if (!parsed.status)
        parsed.status = check_report_options(tool, parsed.report);
    return parsed;
}

} // namespace

TEST(CoreReportOptions, FormatsAndFlags) {
    Parsed all = parse({"--format=json", "--summary", "--strict", "--no-progress"});
    EXPECT_FALSE(all.status);
    EXPECT_EQ(all.report.format, Format::JSON);
    EXPECT_TRUE(all.report.summary && all.report.strict && !all.report.progress);

    // Without options the report is text and the progress line is on; the summary and strict mode
    // have to be asked for.
    Parsed none = parse({});
    EXPECT_EQ(none.report.format, Format::TEXT);
    EXPECT_TRUE(!none.report.summary && !none.report.strict && none.report.progress);

    // A format the tool does not write is a usage error, also before a good one.
    for (auto args : std::vector<std::vector<std::string>>{
             {"--format=sarif"}, {"--format", "xml", "--format=json"}, {"--format="}}) {
        testing::internal::CaptureStderr();
        Parsed bad = parse(args);
        // Flushed while the capture still runs, so that a message held in a buffer lands in err
        // and not in the real stderr.
        StandardStreams::get().flush();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(bad.status, USAGE_ERROR) << args[0];
        EXPECT_EQ(err.rfind("tool: ERROR: Unknown format: ", 0), 0u) << err;
    }
}

TEST(CoreJsonOutput, LinesDocumentsAndBadText) {
    // Keys are written in the order they were given, "b" before "a", and an absent optional
    // becomes null instead of dropping its key.
    Json value{{"b", 1}, {"a", json_or_null(std::nullopt)}, {"c", "x\ty"}};
    EXPECT_EQ(json_line(value), "{\"b\":1,\"a\":null,\"c\":\"x\\ty\"}\n");
    EXPECT_EQ(json_document(Json{{"k", 1}}), "{\n  \"k\": 1\n}\n");
    // A file name in Latin-1 does not throw: its bad byte becomes U+FFFD.
    EXPECT_EQ(json_line(Json("caf\xe9.XML")), "\"caf\xef\xbf\xbd.XML\"\n");
}

TEST(CoreProgress, ShownOnATerminalAfterTheDelayAndErased) {
    pellux::test::PseudoTerminal pty;
    int slave = pty.terminal;
    // The delay is shared by all progress lines, so each test that sets it to zero puts it back to
    // 1000 ms. With zero the very first update is drawn.
    ProgressLine::set_delay(std::chrono::milliseconds(0));
    {
        ProgressLine line("tool", true, slave);
        EXPECT_TRUE(line.active());
        line.update(1, 3, "checking");
        erase_progress(); // as a message writer does
        line.update(3, 3, "checking");
    }
    // The expected bytes are draw, erase, draw, erase: the first erase is erase_progress(), the
    // second comes from the line's destructor at the end of the block. The longer delay then keeps
    // the update in the next block from being drawn.
    ProgressLine::set_delay(std::chrono::milliseconds(1000));
    EXPECT_EQ(pellux::test::drain(pty.reader),
              "\rtool: checking 1/3\x1b[K\r\x1b[K\rtool: checking 3/3\x1b[K\r\x1b[K");
    {
        // Before the delay nothing is shown, so nothing is erased either.
        ProgressLine line("tool", true, slave);
        line.update(1, 3, "checking");
    }
    {
        ProgressLine line("tool", false, slave); // --no-progress
        EXPECT_FALSE(line.active());
    }
    EXPECT_EQ(pellux::test::drain(pty.reader), "");
}

// A terminal that cannot erase a line would show the escapes: no line there.
TEST(CoreProgress, NeverWhereTheTerminalCannotEraseALine) {
    // A real pseudo-terminal, with progress asked for and no delay, leaves TERM as the only thing
    // that can turn the line off.
    pellux::test::PseudoTerminal pty;
    std::string term = getenv("TERM");
    ProgressLine::set_delay(std::chrono::milliseconds(0));
    const char* const terms[] = {"dumb", "", nullptr};
    for (const char* dumb : terms) {
        // TERM must be in place before the line is constructed; a null entry stands for no TERM at
        // all.
        if (dumb != nullptr)
            setenv("TERM", dumb, 1);
        else
            unsetenv("TERM");
        ProgressLine line("tool", true, pty.terminal);
        EXPECT_FALSE(line.active()) << (dumb ? dumb : "unset");
        line.update(1, 1, "checking");
    }
    setenv("TERM", term.c_str(), 1);
    ProgressLine::set_delay(std::chrono::milliseconds(1000));
    EXPECT_EQ(pellux::test::drain(pty.reader), "");
}

TEST(CoreProgress, NeverOnAPipe) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ProgressLine::set_delay(std::chrono::milliseconds(0));
    {
        ProgressLine line("tool", true, fds[1]);
        EXPECT_FALSE(line.active());
        line.update(1, 1, "checking");
    }
    ProgressLine::set_delay(std::chrono::milliseconds(1000));
    // With the write end closed, a reader of the empty pipe meets end of file instead of waiting
    // for bytes.
    close(fds[1]);
    EXPECT_EQ(pellux::test::drain(fds[0]), "");
    close(fds[0]);
}
