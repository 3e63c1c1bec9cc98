// Running a tool's main in this process with its standard error on a pseudo-terminal or a
// pipe, the progress line's delay shortened, to see what a terminal would show.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pellux::test {

// A pseudo-terminal in raw mode (line ends as written): `terminal` is the side a program
// writes to, `reader` the side that reads what it wrote (without waiting).
struct PseudoTerminal {
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int reader = -1;
    int terminal = -1;
};

// Runs `main` with the program name `name` and `args` in the directory `dir`, its standard
// error the file descriptor `err`, its standard output /dev/null, and the progress line shown
// at once; returns the status.
int run_in_process(const std::function<int(int, char**)>& main, const std::string& name,
                   const std::string& dir, std::vector<std::string> args, int err);

// Everything that can be read from `fd` now (it is made non-blocking).
std::string drain(int fd);

// What remains of `text` once every drawing and erasing of `tool`'s progress line is removed.
std::string without_progress(const std::string& text, const std::string& tool);

} // namespace pellux::test
