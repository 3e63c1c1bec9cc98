// The progress line of a checker run: shown on a terminal standard error (here a
// pseudo-terminal, the delay shortened), erased before every message and at the end, and
// never written to a pipe.
#include "core/progress.hpp"
#include "linkaudit/linkaudit.hpp"
#include "tests/linkaudit_fixtures.hpp"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <regex>

using namespace pellux::test;
using namespace pellux::test::la;

namespace {

const std::string ERASE = "\r\x1b[K";

// Runs the checker in this process with `args`, in `dir`, its standard error the file
// descriptor `err`; returns the exit status.
int run_in_process(const TempDir& dir, std::vector<std::string> args, int err) {
    args.insert(args.begin(), "pellux-linkaudit");
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    char cwd[4096];
    EXPECT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(chdir(dir.path().c_str()), 0);
    int saved = dup(2);
    dup2(err, 2);
    pellux::ProgressLine::set_delay(std::chrono::milliseconds(0));
    int status = pellux::linkaudit::linkaudit_main(static_cast<int>(args.size()), argv.data());
    pellux::ProgressLine::set_delay(std::chrono::milliseconds(1000));
    dup2(saved, 2);
    close(saved);
    EXPECT_EQ(chdir(cwd), 0);
    return status;
}

std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

void make_targets(const TempDir& dir) {
    dir.write("DMC-A.XML", data_module(Module().info("040").content(dm_ref("041"))));
    dir.write("DMC-B.XML", data_module(Module().info("041").content(dm_ref("999"))));
}

const std::string invalid_message = "pellux-linkaudit: ERROR: DMC-B.XML (Line 3): invalid "
                                    "reference to data module EX-A-00-00-00-00A-999A-D.\n";

} // namespace

TEST(LinkauditProgress, OnATerminalShownThenErasedBeforeEachMessage) {
    TempDir dir;
    make_targets(dir);
    int master = -1;
    int slave = -1;
    struct termios raw {};
    cfmakeraw(&raw); // line ends as written, no "\r" added
    ASSERT_EQ(openpty(&master, &slave, nullptr, &raw, nullptr), 0);
    fcntl(master, F_SETFL, O_NONBLOCK);
    EXPECT_EQ(run_in_process(dir, {"DMC-A.XML", "DMC-B.XML"}, slave), 0);
    usleep(20000);
    std::string err = drain(master);
    // How often the line is redrawn depends on the time between objects; the last count of
    // each phase is always drawn, and the last drawing is erased.
    EXPECT_NE(err.find("\rpellux-linkaudit: registering 2/2\x1b[K"), std::string::npos) << err;
    EXPECT_NE(err.find("\rpellux-linkaudit: checking 2/2\x1b[K"), std::string::npos) << err;
    size_t last_draw = err.rfind("\rpellux-linkaudit: ");
    ASSERT_NE(last_draw, std::string::npos);
    size_t drawn_to = err.find("\x1b[K", last_draw) + 3;
    EXPECT_EQ(err.substr(drawn_to, ERASE.size()), ERASE) << err;
    // The message comes right after an erase; without the line's drawings and erases, what
    // remains is the plain standard error.
    EXPECT_NE(err.find(ERASE + invalid_message), std::string::npos) << err;
    std::string plain = std::regex_replace(
        err, std::regex("\r(pellux-linkaudit: (registering|checking) [0-9/]+)?\x1b\\[K"), "");
    EXPECT_EQ(plain, invalid_message);

    EXPECT_EQ(run_in_process(dir, {"--no-progress", "DMC-A.XML", "DMC-B.XML"}, slave), 0);
    usleep(20000);
    EXPECT_EQ(drain(master), invalid_message);
    close(master);
    close(slave);
}

TEST(LinkauditProgress, NeverInAPipe) {
    TempDir dir;
    make_targets(dir);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_EQ(run_in_process(dir, {"DMC-A.XML", "DMC-B.XML"}, fds[1]), 0);
    close(fds[1]);
    EXPECT_EQ(drain(fds[0]), invalid_message);
    close(fds[0]);
}
