// Running the real tool binaries in fresh temporary directories, comparing their output
// whole, and printing everything needed to see why when a comparison fails.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pellux::test {

// A directory made afresh under $TMPDIR (or /tmp) and removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // Absolute path of `name` inside the directory.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Writes `content` to `name` (creating parent directories).
    void write(const std::string& name, const std::string& content) const;
    // The bytes of `name`; fails the test when it cannot be read.
    std::string read(const std::string& name) const;
    // Copies every regular file of `from` (not recursive) into `to` inside this directory.
    void copy_from(const std::string& from, const std::string& to = "") const;
    // Names of the entries of `sub` (default: the directory itself), sorted.
    std::vector<std::string> list(const std::string& sub = "") const;

  private:
    std::string path_;
};

struct Run {
    std::string out;
    std::string err;
    int status = -1; // the exit status, or 128 + signal when the program was killed
};

struct Command {
    std::string binary;
    std::vector<std::string> args;
    std::string cwd;
    std::string input;        // fed to standard input
    std::string shell_prefix; // e.g. "ulimit -f 1; trap '' XFSZ;" run through /bin/sh first
};

// Runs the command and returns its streams and status.
Run run(const Command& command);

// A printable account of the command, the files of `dir` and both streams, for failures.
std::string describe(const Command& command, const Run& result, const std::string& dir);

// Runs `args` of `binary` with `dir` as working directory and checks stdout, stderr and
// status whole; on a mismatch the message shows the command, the files and both streams.
void expect_run(const TempDir& dir, const std::string& binary, const std::vector<std::string>& args,
                const std::string& out, const std::string& err, int status,
                const std::string& input = "");

// One row of a table of runs: the arguments and the streams and status expected.
struct RunCase {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status = 0;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);

} // namespace pellux::test
