// The progress line of a checker run: shown on a terminal standard error (here a
// pseudo-terminal, the delay shortened), erased before every message and after its last
// drawing, and never written to a pipe.
#include "linkaudit/linkaudit.hpp"
#include "tests/linkaudit_fixtures.hpp"
#include "tests/support/in_process.hpp"

#include <unistd.h>

using namespace pellux::test;
using namespace pellux::test::la;

namespace {

const std::string ERASE = "\r\x1b[K";

int check(const TempDir& dir, const std::vector<std::string>& args, int err) {
    return run_in_process(pellux::linkaudit::linkaudit_main, "pellux-linkaudit", dir.path(), args,
                          err);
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
    PseudoTerminal pty;
    EXPECT_EQ(check(dir, {"DMC-A.XML", "DMC-B.XML"}, pty.terminal), 0);
    std::string err = drain(pty.reader);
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
    EXPECT_EQ(without_progress(err, "pellux-linkaudit"), invalid_message);

    EXPECT_EQ(check(dir, {"--no-progress", "DMC-A.XML", "DMC-B.XML"}, pty.terminal), 0);
    EXPECT_EQ(drain(pty.reader), invalid_message);
}

TEST(LinkauditProgress, NeverInAPipe) {
    TempDir dir;
    make_targets(dir);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_EQ(check(dir, {"DMC-A.XML", "DMC-B.XML"}, fds[1]), 0);
    close(fds[1]);
    EXPECT_EQ(drain(fds[0]), invalid_message);
    close(fds[0]);
}
