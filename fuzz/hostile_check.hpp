// What the hostile-input tests check around each run of a tool: that it ended by itself in
// bounded time with no sanitizer report, and how long it took and how much memory it used
// (printed as "figures:" lines, which the reliability table is made from).
#pragma once

#include "fuzz/hostile_files.hpp"
#include "tests/support/cli_harness.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace pellux::hostile {

// What the external entity of the hostile objects names: it must never be printed or written.
inline const std::string secret = "TOP-SECRET-CONTENT";

// The longest attribute value the cases use that libxml2 still reads (it refuses 10 MB).
inline std::string big_model() {
    return std::string(9 * 1000 * 1000, 'X');
}

// Expected outputs name big_model() "<BIG>"; it is put in only after the run, so the test
// process is small when it forks the tool and the peak memory figure is the tool's.
inline std::string expand_big(std::string text) {
    for (size_t at; (at = text.find("<BIG>")) != std::string::npos;)
        text.replace(at, 5, big_model());
    return text;
}

// Writes `bytes` to `name` in `dir` and returns the name (the case's operand).
inline std::string write_named(const test::TempDir& dir, const std::string& name,
                               const std::string& bytes) {
    dir.write(name, bytes);
    return name;
}

// Longer than any of these runs takes under the sanitizers; a run beyond it has lost its bound
// and is killed.
inline constexpr double TIME_BOUND_SECONDS = 60;
// Peak memory bound, generous for AddressSanitizer's shadow memory and quarantine; a run that
// grows beyond it is killed.
inline constexpr long MEMORY_BOUND_KIB = 2L * 1024 * 1024;

struct Measured {
    test::Run run;
    double seconds = 0;
    long peak_kib = 0; // the largest child so far; CTest runs each case in its own process
};

// Runs `command` held to the bounds: killed once it passes either.
inline Measured run_measured(const test::Command& command) {
    test::Command bounded = command;
    bounded.time_limit_seconds = TIME_BOUND_SECONDS;
    bounded.memory_limit_kib = MEMORY_BOUND_KIB;
    Measured m;
    auto start = std::chrono::steady_clock::now();
    m.run = test::run(bounded);
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    m.peak_kib = usage.ru_maxrss;
    return m;
}

// Fails the test when the run shows a sanitizer report, a signal or no bound; prints the
// figures line.
inline void expect_bounded(const std::string& label, const test::Command& command,
                           const Measured& m) {
    std::printf("figures: %s: %.2f s, %ld KiB peak\n", label.c_str(), m.seconds, m.peak_kib);
    std::string account = test::describe(command, m.run, "");
    if (account.size() > 4000)
        account = account.substr(0, 4000) + "...";
    for (const char* marker : {"Sanitizer", "runtime error:", "Segmentation", "Aborted"})
        EXPECT_EQ(m.run.err.find(marker), std::string::npos) << account;
    EXPECT_EQ(m.run.limit, "") << account;
    EXPECT_LT(m.run.status, 128) << account;
    EXPECT_LT(m.seconds, TIME_BOUND_SECONDS) << account;
    EXPECT_LT(m.peak_kib, MEMORY_BOUND_KIB) << account;
}

// Compares two texts that may be megabytes long: on a difference the message gives the sizes
// and the first differing offset with a little context instead of both texts whole.
inline ::testing::AssertionResult same_text(const std::string& actual, const std::string& wanted) {
    if (actual == wanted)
        return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < wanted.size() && actual[at] == wanted[at])
        ++at;
    size_t from = at > 40 ? at - 40 : 0;
    return ::testing::AssertionFailure()
           << "sizes " << actual.size() << " and " << wanted.size() << ", first difference at "
           << at << "\n  actual: [" << actual.substr(from, 200) << "]\n  wanted: ["
           << wanted.substr(from, 200) << "]";
}

// libxml2's own diagnostics: something on standard error, in its words, that is no crash.
inline bool looks_like_libxml2_diagnostics(const std::string& err) {
    return err.find("error") != std::string::npos || err.find("warning") != std::string::npos;
}

// The run ended with `status`, standard output `out` whole ("<BIG>" expanded), standard error
// `err` whole or, when it is nullopt, libxml2's diagnostics, and the secret nowhere.
inline void expect_outcome(const Measured& m, const std::string& out,
                           const std::optional<std::string>& err, int status) {
    EXPECT_TRUE(same_text(m.run.out, expand_big(out)));
    if (err)
        EXPECT_TRUE(same_text(m.run.err, *err));
    else
        EXPECT_TRUE(looks_like_libxml2_diagnostics(m.run.err)) << m.run.err;
    EXPECT_EQ(m.run.status, status);
    EXPECT_EQ(m.run.out.find(secret), std::string::npos);
    EXPECT_EQ(m.run.err.find(secret), std::string::npos);
}

// Writes a case's files into its directory and returns the operand.
using Setup = std::function<std::string(const test::TempDir&)>;

// The setups that every tool's table holds (small files only: a big one is made inside its
// own setup, so that the test process stays small when it starts the tool).
// `name` holding `bytes`.
inline Setup writes(std::string name, std::string bytes) {
    return [name, bytes](const test::TempDir& d) { return write_named(d, name, bytes); };
}
// `name` holding the first half of `whole`.
inline Setup writes_first_half(std::string name, const std::string& whole) {
    return writes(std::move(name), whole.substr(0, whole.size() / 2));
}
// A directory `name` holding the object `inside`.
inline Setup directory_named(std::string name, std::string inside) {
    return [name, inside](const test::TempDir& d) {
        d.write(name + "/DMC-INSIDE.XML", inside);
        return name;
    };
}
// "DMC-EXTERNAL.XML": a data module titled "Title &secret;" holding `content`, whose
// external entity `secret` names the local file secret.txt, which holds the secret.
inline Setup external_entity(std::string content) {
    return [content](const test::TempDir& d) {
        d.write("secret.txt", secret);
        return write_named(
            d, "DMC-EXTERNAL.XML",
            data_module("040", "Title &secret;", content,
                        "<!DOCTYPE dmodule [<!ENTITY secret SYSTEM \"secret.txt\">]>\n"));
    };
}
// "list.txt", a list naming DMC-A.XML and DMC-B.XML (which refer to each other) between lines
// that name no file: a name ends at a NUL byte; a 100,000-byte name and an empty one follow.
inline Setup hostile_list() {
    return [](const test::TempDir& d) {
        d.write("DMC-A.XML", data_module("040", "A", dm_ref("EX", "041")));
        d.write("DMC-B.XML", data_module("041", "B", dm_ref("EX", "040")));
        return write_named(d, "list.txt",
                           std::string("DMC-A.XML\0ignored\n", 18) + std::string(100000, 'A') +
                               ".XML\n" + std::string("\0\n", 2) + "DMC-B.XML\r\n");
    };
}
// A symbolic link `name` to a file that does not exist.
inline Setup dangling_link(std::string name) {
    return [name](const test::TempDir& d) {
        EXPECT_EQ(symlink("DMC-GONE.XML", (d / name).c_str()), 0);
        return name;
    };
}

// A FIFO `name` that nothing writes to: a read of it would wait for ever.
inline Setup fifo_named(std::string name) {
    return [name](const test::TempDir& d) {
        EXPECT_EQ(mkfifo((d / name).c_str(), 0644), 0);
        return name;
    };
}

// One hostile input of a tool's table of cases.
struct Case {
    const char* name;
    // Writes the files into the case's directory and returns the operand.
    Setup setup;
    std::string out;                // standard output whole; "<BIG>" stands for big_model()
    std::optional<std::string> err; // standard error whole; nullopt: libxml2's diagnostics
    bool list = false;              // the operand is a list of file names
    // Checks the files after the run; what null means is up to the tool's test.
    std::function<void(const test::TempDir&)> check = nullptr;
    std::vector<std::string> options = {}; // given before the tool's own options of the run
    int status = 0;                        // the exit status
};

// Names the case in failure messages instead of dumping its bytes.
inline void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Test names for a table of cases.
struct CaseName {
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};

// The fixture of a tool's hostile-input test: a fresh directory per case, and one run of the
// tool checked against the bounds and the case's outcome.
class HostileTest : public ::testing::TestWithParam<Case> {
  protected:
    // Runs `binary` in the directory with `args`, checks that the run stayed within its
    // bounds (the figures line names `tool` and the case) and ended with the case's outcome.
    Measured run_case(const char* binary, const char* tool, std::vector<std::string> args) {
        args.insert(args.begin(), GetParam().options.begin(), GetParam().options.end());
        test::Command command{binary, std::move(args), dir.path(), "", ""};
        Measured m = run_measured(command);
        expect_bounded(std::string(tool) + " " + GetParam().name, command, m);
        expect_outcome(m, GetParam().out, GetParam().err, GetParam().status);
        return m;
    }

    test::TempDir dir;
};

} // namespace pellux::hostile
