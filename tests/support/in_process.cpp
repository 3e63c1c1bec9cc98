/*
 * Calls a tool's main as a plain function while descriptors 1 and 2 and the working directory are
 * switched, then puts them back. A test passes PseudoTerminal's `terminal` as `err`, reads the
 * other side with drain() and strips the progress line with without_progress(). All this is state
 * of the whole process, so nothing else may depend on it during a call.
 */
#include "tests/support/in_process.hpp"

#include "core/run/progress.hpp"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>

namespace pellux::test {

PseudoTerminal::PseudoTerminal() {
    struct termios raw {};
    cfmakeraw(&raw);
    // Raw mode keeps the terminal from turning "\n" into "\r\n".
    EXPECT_EQ(openpty(&reader, &terminal, nullptr, &raw, nullptr), 0);
    // A terminal that can erase lines, unless the test names one.
    setenv("TERM", "xterm", 0);
}

PseudoTerminal::~PseudoTerminal() {
    close(reader);
    close(terminal);
}

int run_in_process(const std::function<int(int, char**)>& main, const std::string& name,
                   const std::string& dir, std::vector<std::string> args, int err) {
    args.insert(args.begin(), name);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    char cwd[4096];
    EXPECT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(chdir(dir.c_str()), 0);
    // Standard output goes nowhere: only what standard error shows is looked at.
    std::fflush(stdout);
    int saved_out = dup(1);
    int saved_err = dup(2);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
    dup2(err, 2);
    ProgressLine::set_delay(std::chrono::milliseconds(0));
    int status = main(static_cast<int>(args.size()), argv.data());
    ProgressLine::set_delay(std::chrono::milliseconds(1000));
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    close(saved_out);
    close(saved_err);
    EXPECT_EQ(chdir(cwd), 0);
    return status;
}

std::string drain(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    usleep(20000); // what the terminal passes on is there by then
    std::string text;
    char buffer[4096];
    ssize_t n;
    // Ends at the end of the data or when a read would block, since the descriptor no longer
    // waits.
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

std::string without_progress(const std::string& text, const std::string& tool) {
    // The name and count are optional, so a drawing such as "\rtool: reading 3/10" with its erase
    // code goes, and so does a bare "\r" with that code.
    return std::regex_replace(text, std::regex("\r(" + tool + ": [a-z]+ [0-9/]+)?\x1b\\[K"), "");
}

} // namespace pellux::test
