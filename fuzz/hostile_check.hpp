// What the hostile-input tests check around each run of a tool: that it ended by itself in
// bounded time with no sanitizer report, and how long it took and how much memory it used
// (printed as "figures:" lines, which the reliability table is made from).
#pragma once

#include "tests/support/cli_harness.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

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

// Longer than any of these runs takes under the sanitizers; a run beyond it has lost its bound.
inline constexpr double TIME_BOUND_SECONDS = 60;
// Peak memory bound, generous for AddressSanitizer's shadow memory and quarantine.
inline constexpr long MEMORY_BOUND_KIB = 2L * 1024 * 1024;

struct Measured {
    test::Run run;
    double seconds = 0;
    long peak_kib = 0; // the largest child so far; CTest runs each case in its own process
};

inline Measured run_measured(const test::Command& command) {
    Measured m;
    auto start = std::chrono::steady_clock::now();
    m.run = test::run(command);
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

// The run ended with status 0, standard output `out` whole ("<BIG>" expanded), standard error
// `err` whole or, when it is nullopt, libxml2's diagnostics, and the secret nowhere.
inline void expect_outcome(const Measured& m, const std::string& out,
                           const std::optional<std::string>& err) {
    EXPECT_TRUE(same_text(m.run.out, expand_big(out)));
    if (err)
        EXPECT_TRUE(same_text(m.run.err, *err));
    else
        EXPECT_TRUE(looks_like_libxml2_diagnostics(m.run.err)) << m.run.err;
    EXPECT_EQ(m.run.status, 0);
    EXPECT_EQ(m.run.out.find(secret), std::string::npos);
    EXPECT_EQ(m.run.err.find(secret), std::string::npos);
}

// Test names for a table of cases that each have a `name`.
struct CaseName {
    template <class Case> std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};

} // namespace pellux::hostile
