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
    // The names list() gives that end in ".XML" (letter case as written).
    std::vector<std::string> list_xml(const std::string& sub = "") const;
    // Gives the directory and everything in it to the user that commands with `as_nobody`
    // run as (nothing changes when the tests do not run as root), so that such a command
    // owns what a test wrote before; files made afterwards stay the test's.
    void hand_to_runner() const;

  private:
    std::string path_;
};

struct Run {
    std::string out;
    std::string err;
    int status = -1;   // the exit status, or 128 + signal when the program was killed
    std::string limit; // the bound of the Command the run was killed at ("" when none)
};

// Where a command's standard output goes.
enum class Output {
    CAPTURED,            // a pipe read into Run::out
    FULL,                // /dev/full: every write fails with "No space left on device"
    CLOSED,              // no descriptor 1 at all
    BROKEN_PIPE,         // a pipe whose reader has gone, SIGPIPE left at its default
    BROKEN_PIPE_IGNORED, // the same with SIGPIPE ignored, so writes fail with EPIPE
};

struct Command {
    std::string binary;
    std::vector<std::string> args;
    std::string cwd;
    std::string input;        // fed to standard input
    std::string shell_prefix; // e.g. "ulimit -f 1; trap '' XFSZ;" run through /bin/sh first
    Output output = Output::CAPTURED;
    // Runs as the unprivileged user `nobody` when the tests run as root (see
    // unprivileged_skip_reason); as the tests' own user otherwise.
    bool as_nobody = false;
    // Bounds of the run: a command still running after `time_limit_seconds`, or whose
    // resident memory grows beyond `memory_limit_kib`, is killed (SIGKILL, status 137) and
    // Run::limit says which bound it passed. 0: no bound.
    double time_limit_seconds = 0;
    long memory_limit_kib = 0;
};

// Why `binary` cannot run unprivileged here with `as_nobody` (root, but no user `nobody`, or
// a temporary folder `nobody` cannot reach); "" when it can, or when the tests do not run as
// root. A program in a folder `nobody` cannot reach is run from a copy that it can.
std::string unprivileged_skip_reason(const std::string& binary);

// Runs the command and returns its streams and status.
Run run(const Command& command);

// A printable account of the command, the files of `dir` and both streams, for failures.
std::string describe(const Command& command, const Run& result, const std::string& dir);

// Runs the command and checks stdout, stderr and status whole; on a mismatch the message
// shows the command, the files of its working directory and both streams.
void expect_run(const Command& command, const std::string& out, const std::string& err, int status);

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

// The folders of the shared corpus of sample CSDBs (PELLUX_CORPUS_DIR, the build's
// PELLUX_CORPUS), sorted. Where there are none a test goes on with the example CSDB alone,
// saying so, but fails when the environment variable CI is set.
std::vector<std::string> sample_csdbs();

// The objects (files named *.XML) of the example CSDB and of every sample CSDB, in folder
// and then name order.
std::vector<std::string> sample_objects();

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);

} // namespace pellux::test
