// pellux-linkaudit -u under faults of the write-back: writes that fail midway, a directory it
// may not write in, two runs over one CSDB at once, and runs killed at random points. After
// each, every object is byte for byte either what it was before or what a clean run makes of
// it, and well-formed; a normal or failed run leaves no temporary file behind (a killed one at
// most those of the batch of written targets waiting for their flush to disk, under hidden
// names no tool takes for an object). A target with several links, written in place, is
// killed at each point of that write: the next run that writes finishes it from its copy.
#include "core/write/atomic_file.hpp"
#include "core/xml/xml_io.hpp"
#include "fuzz/hostile_files.hpp"
#include "tests/support/cli_harness.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <map>
#include <random>
#include <sstream>
#include <thread>

using namespace pellux;
using pellux::test::TempDir;

namespace {

using Files = std::map<std::string, std::string>; // name -> bytes

// A CSDB of `count` data modules in a ring, each referring to the next under a stale title,
// so that -u rewrites every one of them. Every `big_every`-th module carries `padding` bytes
// of content.
Files ring_csdb(int count, int big_every = 0, size_t padding = 0) {
    Files files;
    for (int i = 0; i < count; ++i) {
        std::string model = std::string("M") + std::to_string(i);
        std::string next = std::string("M") + std::to_string((i + 1) % count);
        std::string content = hostile::dm_ref(next, "040");
        if (big_every > 0 && i % big_every == 0)
            content += std::string(padding, 'x');
        files["DMC-" + model + "-A-00-00-00-00A-040A-D_001-00_EN-US.XML"] =
            hostile::data_module("040", "Title of " + model, content, "", model);
    }
    return files;
}

void write_all(const TempDir& dir, const std::string& sub, const Files& files) {
    for (const auto& [name, bytes] : files)
        dir.write(sub + "/" + name, bytes);
}

// The entries of dir/sub and their bytes.
Files read_all(const TempDir& dir, const std::string& sub) {
    Files files;
    for (const std::string& name : dir.list(sub))
        files[name] = test::read_file(dir / (sub + "/" + name));
    return files;
}

// What a clean `-u -d csdb` run makes of `old`.
Files updated(const Files& old) {
    TempDir dir;
    write_all(dir, "csdb", old);
    test::Run r = test::run({PELLUX_LINKAUDIT_BIN, {"-u", "-d", "csdb"}, dir.path(), "", ""});
    EXPECT_EQ(r.status, 0) << r.err;
    Files now = read_all(dir, "csdb");
    EXPECT_EQ(now.size(), old.size());
    return now;
}

bool is_temporary(const std::string& name) {
    return !name.empty() && name[0] == '.';
}

// Every object of `now` is its old or its new bytes and well-formed; returns how many are new.
// Temporary files are counted into `temporaries`, not checked.
size_t expect_old_or_new(const TempDir& dir, const std::string& sub, const Files& now,
                         const Files& old, const Files& fresh, size_t& temporaries) {
    size_t changed = 0;
    temporaries = 0;
    for (const auto& [name, bytes] : now) {
        if (is_temporary(name)) {
            ++temporaries;
            continue;
        }
        auto before = old.find(name);
        if (before == old.end()) {
            ADD_FAILURE() << "unexpected file " << name;
            continue;
        }
        bool is_old = bytes == before->second;
        bool is_new = bytes == fresh.at(name);
        EXPECT_TRUE(is_old || is_new)
            << name << " is neither its old nor its new bytes (" << bytes.size() << " bytes)";
        changed += is_new && !is_old;
        XmlDoc doc = read_xml(dir / (sub + "/" + name),
                              {.parser = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING})
                         .doc;
        EXPECT_TRUE(doc) << name << " is not well-formed";
    }
    for (const auto& [name, bytes] : old)
        EXPECT_TRUE(now.count(name)) << name << " vanished";
    return changed;
}

TEST(LinkauditCrashSafety, WritesFailingMidwayLeaveOldOrNewAndNoTemporary) {
    // Every fifth module is larger than the file size limit: its write fails partway.
    Files old = ring_csdb(40, 5, 16 * 1024);
    Files fresh = updated(old);
    TempDir dir;
    write_all(dir, "csdb", old);
    test::Command command{PELLUX_LINKAUDIT_BIN,
                          {"-u", "-d", "csdb"},
                          dir.path(),
                          "",
                          "ulimit -f 16; trap '' XFSZ;"}; // 16 blocks of 512 bytes
    test::Run r = test::run(command);
    EXPECT_EQ(r.status, 3) << test::describe(command, r, "");
    Files now = read_all(dir, "csdb");
    size_t temporaries = 0;
    size_t changed = expect_old_or_new(dir, "csdb", now, old, fresh, temporaries);
    EXPECT_EQ(temporaries, 0u);
    EXPECT_EQ(changed, 32u); // all but the eight big ones
    size_t failures = 0;
    for (size_t at = 0; (at = r.err.find("File too large\n", at)) != std::string::npos; ++at)
        ++failures;
    EXPECT_EQ(failures, 8u) << r.err;
}

// A run of the checker on `args` in `dir`, over a fresh copy of `old` (as csdb/), within
// `kib` KiB of address space.
test::Run run_within(const TempDir& dir, const Files& old, const std::vector<std::string>& args,
                     size_t kib) {
    write_all(dir, "csdb", old);
    std::string limit = "prlimit --as=" + std::to_string(kib * 1024) + " --pid $$;";
    return test::run({PELLUX_LINKAUDIT_BIN, args, dir.path(), "", limit});
}

// The least address space, to 256 KiB, in which the checker runs `args` over `old` to its end.
size_t least_address_space(const Files& old, const std::vector<std::string>& args) {
    size_t enough = size_t{4} << 20; // 4 GiB
    size_t too_little = 0;
    while (enough - too_little > 256) {
        size_t middle = (enough + too_little) / 2;
        TempDir dir;
        (run_within(dir, old, args, middle).status == 0 ? enough : too_little) = middle;
    }
    return enough;
}

// Memory that runs out ends the run with "Out of memory" and status 3 in update mode (a
// target may be left unwritten), 1 otherwise, and leaves every file whole and no temporary:
// the exception unwinds to the frame, whatever thread it was thrown on, and the temporaries
// of the pending batch go with it. The big module needs the most memory, so the run ends
// there, after the modules before it were written to temporary files.
TEST(LinkauditCrashSafety, MemoryThatRunsOutEndsTheRunWithItsStatusAndNoTemporary) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit leaves";
#endif
    Files old = ring_csdb(40);
    old["DMC-M20-A-00-00-00-00A-040A-D_001-00_EN-US.XML"] =
        hostile::data_module("040", "Title of M20",
                             hostile::dm_ref("M21", "040") + std::string(4 << 20, 'x'), "", "M20");
    Files fresh = updated(old);
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{"-j", "1", "-u", "-d", "csdb"}, 3},
        {{"-j", "4", "-u", "-d", "csdb"}, 3},
        {{"-j", "1", "-d", "csdb"}, 1},
    };
    for (const Case& c : cases) {
        size_t least = least_address_space(old, c.args);
        // What a run needs differs by some hundred KiB from one run to the next (where its
        // large blocks land), so a run that still had enough is given less again.
        for (size_t short_of : {size_t{256}, size_t{1024}, size_t{4096}}) {
            TempDir dir;
            test::Run r = run_within(dir, old, c.args, least - short_of);
            std::string what = c.args[1] + " jobs" + (c.status == 3 ? ", -u" : "") + ", " +
                               std::to_string(least - short_of) + " of " + std::to_string(least) +
                               " KiB";
            // With workers the limit may be met by a worker's start before the big module's
            // read: the run then goes on with the workers that started, as it must, and
            // ends normally with its warning. Either way no file is left broken.
            bool fewer_workers = c.args[1] != "1" && r.status == 0 &&
                                 r.err.find("WARNING: Could not start") != std::string::npos;
            bool had_enough = r.status == 0 && !fewer_workers && short_of < 4096;
            if (!fewer_workers && !had_enough) {
                EXPECT_EQ(r.status, c.status) << what << "\n" << r.err;
                const std::string message = "pellux-linkaudit: ERROR: Out of memory\n";
                EXPECT_TRUE(r.err.size() >= message.size() &&
                            r.err.compare(r.err.size() - message.size(), message.size(), message) ==
                                0)
                    << what << "\n"
                    << r.err;
            }
            size_t temporaries = 0;
            expect_old_or_new(dir, "csdb", read_all(dir, "csdb"), old, fresh, temporaries);
            EXPECT_EQ(temporaries, 0u) << what;
            std::printf("figures: %s: status %d\n", what.c_str(), r.status);
            if (!had_enough)
                break;
        }
    }
}

TEST(LinkauditCrashSafety, ReadOnlyDirectoryIsLeftAsItWas) {
    if (std::string why = test::unprivileged_skip_reason(PELLUX_LINKAUDIT_BIN); !why.empty())
        GTEST_SKIP() << why;
    Files old = ring_csdb(10);
    TempDir dir;
    write_all(dir, "csdb", old);
    dir.hand_to_runner();
    chmod((dir / "csdb").c_str(), 0555);
    test::Run r = test::run({PELLUX_LINKAUDIT_BIN,
                             {"-u", "-d", "csdb"},
                             dir.path(),
                             "",
                             "",
                             test::Output::CAPTURED,
                             true});
    chmod((dir / "csdb").c_str(), 0755);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(read_all(dir, "csdb"), old);
}

TEST(LinkauditCrashSafety, TwoRunsAtOnceOverOneCsdb) {
    Files old = ring_csdb(300);
    Files fresh = updated(old);
    for (int round = 0; round < 3; ++round) {
        TempDir dir;
        write_all(dir, "csdb", old);
        auto one_run = [&] {
            return test::run({PELLUX_LINKAUDIT_BIN, {"-u", "-d", "csdb"}, dir.path(), "", ""});
        };
        std::future<test::Run> a = std::async(std::launch::async, one_run);
        std::future<test::Run> b = std::async(std::launch::async, one_run);
        // A run finds the files the other wrote since it read them changed, and leaves them
        // as they are: it ends with 3, naming only those.
        for (const test::Run& r : {a.get(), b.get()}) {
            EXPECT_TRUE(r.status == 0 || r.status == 3) << r.err;
            std::istringstream lines(r.err);
            for (std::string line; std::getline(lines, line);)
                EXPECT_NE(line.find(": changed while it was being updated"), std::string::npos)
                    << line;
        }
        // Both runs read the same addresses, so whichever wrote a file wrote its new bytes.
        EXPECT_EQ(read_all(dir, "csdb"), fresh);
    }
}

// Every signal whose default action ends the process and that a program can catch.
std::vector<int> fatal_signals() {
    std::vector<int> signals = {SIGINT,  SIGTERM, SIGHUP,  SIGPIPE,  SIGQUIT,   SIGALRM,
                                SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ,  SIGVTALRM, SIGPROF,
                                SIGIO,   SIGPWR,  SIGSYS,  SIGTRAP,  SIGABRT,   SIGBUS,
                                SIGFPE,  SIGILL,  SIGSEGV, SIGSTKFLT};
    signals.push_back(SIGRTMIN);
    signals.push_back(SIGRTMAX);
    return signals;
}

// Starts the checker on `args` in `cwd` with its output thrown away; returns its process.
pid_t start(const std::string& cwd, const std::vector<std::string>& args) {
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        // Signals the test sends act as they would on a run started from a terminal, even
        // where the tests themselves were started with them ignored; those that dump core
        // leave no core file, and under AddressSanitizer the faults sent are not its reports.
        for (int signal : fatal_signals())
            std::signal(signal, SIG_DFL);
        struct rlimit no_core {};
        setrlimit(RLIMIT_CORE, &no_core);
        const char* asan = std::getenv("ASAN_OPTIONS");
        std::string options = asan != nullptr ? std::string(asan) + ":" : std::string();
        options += "handle_segv=0:handle_sigbus=0:handle_sigfpe=0";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
        std::vector<std::string> strings = {PELLUX_LINKAUDIT_BIN};
        strings.insert(strings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& s : strings)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// How many runs are killed; PELLUX_KILL_RUNS raises it for a longer session by hand.
int kill_runs() {
    const char* wanted = std::getenv("PELLUX_KILL_RUNS");
    return wanted != nullptr && std::atoi(wanted) > 0 ? std::atoi(wanted) : 5;
}

// The span of a whole `-u -d csdb` run over `old`, to stop runs inside of.
double run_span(const Files& old) {
    TempDir dir;
    write_all(dir, "csdb", old);
    auto begin = std::chrono::steady_clock::now();
    pid_t pid = start(dir.path(), {"-u", "-d", "csdb"});
    int status = 0;
    waitpid(pid, &status, 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// What one `-u -d csdb` run over a fresh copy of `old`, sent `signal` after `delay` seconds,
// left: its wait status, how many targets it wrote, how many temporary files remain.
struct Interrupted {
    int status = 0;
    size_t changed = 0;
    size_t temporaries = 0;
};

Interrupted interrupted_run(const Files& old, const Files& fresh, double delay, int signal) {
    TempDir dir;
    write_all(dir, "csdb", old);
    pid_t pid = start(dir.path(), {"-u", "-d", "csdb"});
    std::this_thread::sleep_for(std::chrono::duration<double>(delay));
    kill(pid, signal);
    Interrupted run;
    waitpid(pid, &run.status, 0);
    Files now = read_all(dir, "csdb");
    run.changed = expect_old_or_new(dir, "csdb", now, old, fresh, run.temporaries);
    return run;
}

// A CSDB big enough to stop runs inside of, what an update makes of it, and random moments
// within one run over it (the seed is printed with every failure, to repeat it).
struct StopSchedule {
    Files old = ring_csdb(1000, 50, 64 * 1024);
    Files fresh = updated(old);
    double span = run_span(old);
    unsigned seed = std::random_device{}();
    std::mt19937 random{seed};
    std::uniform_real_distribution<double> when{0.0, span};

    double next() { return when(random); }
};

TEST(LinkauditCrashSafety, KilledAtRandomPointsLeavesOldOrNewBytes) {
    StopSchedule stops;
    const Files& old = stops.old;
    double span = stops.span;
    unsigned seed = stops.seed;
    int runs = kill_runs();
    size_t partial_runs = 0;
    for (int i = 0; i < runs; ++i) {
        double delay = stops.next();
        Interrupted run = interrupted_run(old, stops.fresh, delay, SIGKILL);
        // Written targets wait in batches of 64 for one flush to disk before their renames.
        EXPECT_LE(run.temporaries, 64u) << "seed " << seed << ", run " << i;
        partial_runs += run.changed > 0 && run.changed < old.size();
        std::printf("figures: killed after %.3f s of %.3f s: %zu of %zu written, %zu temporary\n",
                    delay, span, run.changed, old.size(), run.temporaries);
    }
    std::printf("figures: %d killed runs (seed %u), %zu stopped partway\n", runs, seed,
                partial_runs);
}

// Every catchable signal that would end the run ends it by that signal, after every
// temporary file of the pending batch is removed; renames already done stay done. SIGXFSZ
// is ignored (a write past the file size limit fails instead): the run goes on to its end.
TEST(LinkauditCrashSafety, InterruptedRunsLeaveNoTemporaryFile) {
    StopSchedule stops;
    const Files& old = stops.old;
    double span = stops.span;
    unsigned seed = stops.seed;
    std::vector<int> signals = fatal_signals();
    // The four a terminal and a pipe send most often, twice.
    signals.insert(signals.end(), {SIGINT, SIGTERM, SIGHUP, SIGPIPE});
    for (int signal : signals) {
        double delay = stops.next();
        Interrupted run = interrupted_run(old, stops.fresh, delay, signal);
        // A run that ended before the signal came ended normally.
        bool ended_normally = WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
        // (Or one that came before the checker had set its signals up, and wrote nothing.)
        if (signal == SIGXFSZ)
            EXPECT_TRUE((ended_normally && run.changed == old.size()) ||
                        (WIFSIGNALED(run.status) && run.changed == 0))
                << "status " << run.status << ", " << run.changed << " written";
        else
            EXPECT_TRUE((WIFSIGNALED(run.status) && WTERMSIG(run.status) == signal) ||
                        ended_normally)
                << strsignal(signal) << ", status " << run.status << ", seed " << seed;
        EXPECT_EQ(run.temporaries, 0u) << strsignal(signal) << ", seed " << seed;
        std::printf("figures: signal %d after %.3f s of %.3f s: %zu of %zu written, %zu "
                    "temporary\n",
                    signal, delay, span, run.changed, old.size(), run.temporaries);
    }
}

} // namespace

namespace {

// A target with two names is written in place, from its durable copy. A run killed at any
// point of that write (PELLUX_FAULT, test builds only) leaves the copy, locked by nobody; a
// run that writes nothing warns of it, and the next run that writes (-u, or --recover)
// finishes the write from it: then both names hold the whole new bytes, and no copy is left.
struct InPlaceKill {
    std::string name;
    std::string fault;    // where the writer is killed
    bool recover_option;  // finished by a --recover run (else by the next -u run)
    std::string fault_on; // where the finishing run is killed too ("" for nowhere)
    std::string left;     // what the kill leaves in the target: "old", "new" or "neither"
};

void PrintTo(const InPlaceKill& c, std::ostream* os) {
    *os << c.name;
}

class LinkauditKilledInPlace : public ::testing::TestWithParam<InPlaceKill> {};

std::string linked_source() {
    return hostile::data_module("040", "New", "", "", "S");
}

// The old title is longer than the new one, so that a copy cut short shows the old tail.
std::string linked_target() {
    return hostile::data_module("050", "Target",
                                "<dmRef><dmRefIdent><dmCode " +
                                    hostile::dm_code_attributes("S", "040") +
                                    "/></dmRefIdent><dmRefAddressItems><dmTitle><techName>An old "
                                    "title much longer than the new one</techName></dmTitle>"
                                    "</dmRefAddressItems></dmRef>" +
                                    std::string(64 * 1024, ' '),
                                "", "T");
}

// The in-place copies of the folder `dir`.
std::vector<std::string> in_place_copies(const TempDir& dir) {
    std::vector<std::string> copies;
    for (const std::string& name : dir.list()) {
        ino_t inode = 0;
        if (is_in_place_copy_name(name, inode))
            copies.push_back(name);
    }
    return copies;
}

test::Run checker(const TempDir& dir, const std::vector<std::string>& args,
                  const std::string& fault = "") {
    return test::run({PELLUX_LINKAUDIT_BIN, args, dir.path(), "",
                      fault.empty() ? "" : "PELLUX_FAULT=" + fault + "; export PELLUX_FAULT;"});
}

const std::vector<std::string> update_args = {"-u", "-q", "-s", "DMC-S.XML", "DMC-T.XML"};

// DMC-S.XML and DMC-T.XML, which has a second name DMC-T-LINK.XML; returns its inode number.
ino_t lay_out_linked(const TempDir& dir) {
    dir.write("DMC-S.XML", linked_source());
    dir.write("DMC-T.XML", linked_target());
    EXPECT_EQ(link((dir / "DMC-T.XML").c_str(), (dir / "DMC-T-LINK.XML").c_str()), 0);
    struct stat st {};
    EXPECT_EQ(stat((dir / "DMC-T.XML").c_str(), &st), 0);
    return st.st_ino;
}

// What a run that finishes the write from `copy` says.
std::string finished_warning(const std::string& copy) {
    return "pellux-linkaudit: WARNING: DMC-T-LINK.XML: finished the write in place that an "
           "interrupted run left unfinished, from " +
           copy + "\n";
}

} // namespace

TEST_P(LinkauditKilledInPlace, NextWritingRunFinishesTheWrite) {
#ifndef PELLUX_FAULT_POINTS
    GTEST_SKIP() << "built without PELLUX_FAULT_POINTS (a Debug build with the tests has them)";
#endif
    const InPlaceKill& c = GetParam();
    TempDir dir;
    lay_out_linked(dir);
    // What a whole run writes.
    TempDir clean;
    clean.write("DMC-S.XML", linked_source());
    clean.write("DMC-T.XML", linked_target());
    ASSERT_EQ(checker(clean, update_args).status, 0);
    std::string fresh = clean.read("DMC-T.XML");

    std::string old = dir.read("DMC-T.XML");
    test::Run killed = checker(dir, update_args, c.fault);
    EXPECT_EQ(killed.status, 128 + SIGKILL) << killed.err;
    std::vector<std::string> copies = in_place_copies(dir);
    ASSERT_EQ(copies.size(), 1u) << "files: " << ::testing::PrintToString(dir.list());
    const std::string copy = copies[0];
    EXPECT_EQ(dir.read(copy), fresh);
    // Both names see the same bytes, whatever they are now.
    std::string left = dir.read("DMC-T.XML");
    EXPECT_EQ(left, dir.read("DMC-T-LINK.XML"));
    EXPECT_EQ(left == old ? "old" : left == fresh ? "new" : "neither", c.left);

    // A run that writes nothing only warns, and leaves everything as it is.
    std::string before = dir.read("DMC-T.XML");
    test::Run checked = checker(dir, {"-q", "DMC-T.XML"});
    EXPECT_EQ(checked.err, "pellux-linkaudit: WARNING: DMC-T-LINK.XML: an interrupted run left "
                           "its write in place unfinished; its new content is in " +
                               copy + ", which a run with -u, -m or --recover finishes\n");
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(dir.read("DMC-T.XML"), before);
    EXPECT_EQ(in_place_copies(dir), copies);

    std::vector<std::string> finishing =
        c.recover_option ? std::vector<std::string>{"--recover", "-q", "DMC-T.XML"} : update_args;
    if (!c.fault_on.empty()) {
        // Killed while it finishes the write, the run leaves the copy to the next one.
        EXPECT_EQ(checker(dir, finishing, c.fault_on).status, 128 + SIGKILL);
        EXPECT_EQ(in_place_copies(dir), copies);
    }
    test::Run finished = checker(dir, finishing);
    EXPECT_EQ(finished.err, finished_warning(copy));
    EXPECT_EQ(finished.status, 0);
    EXPECT_EQ(dir.read("DMC-T.XML"), fresh);
    EXPECT_EQ(dir.read("DMC-T-LINK.XML"), fresh);
    struct stat st;
    ASSERT_EQ(stat((dir / "DMC-T.XML").c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 2u);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"DMC-S.XML", "DMC-T-LINK.XML", "DMC-T.XML"}));
}

INSTANTIATE_TEST_SUITE_P(
    Points, LinkauditKilledInPlace,
    ::testing::Values(InPlaceKill{"copy_named", "in-place-copy-named", false, "", "old"},
                      InPlaceKill{"no_byte_written", "in-place-bytes:0", true, "", "old"},
                      InPlaceKill{"one_byte_written", "in-place-bytes:1", false, "", "old"},
                      InPlaceKill{"half_written", "in-place-bytes:33000", true, "", "neither"},
                      InPlaceKill{"all_but_the_last_bytes_written", "in-place-bytes:65900", false,
                                  "", "neither"},
                      InPlaceKill{"written_not_cut", "in-place-written", true, "", "neither"},
                      InPlaceKill{"cut_and_flushed", "in-place-flushed", false, "", "new"},
                      InPlaceKill{"finishing_run_killed_too", "in-place-bytes:1000", false,
                                  "in-place-bytes:20000", "neither"},
                      InPlaceKill{"recovery_killed_too", "in-place-written", true,
                                  "in-place-bytes:50000", "neither"}),
    [](const ::testing::TestParamInfo<InPlaceKill>& row) { return row.param.name; });

// A copy whose writer is alive (it holds the copy's lock) is neither finished nor warned of.
TEST(LinkauditCrashSafety, CopyThatItsWriterHoldsIsLeftAlone) {
    TempDir dir;
    ino_t inode = lay_out_linked(dir);
    std::string copy = in_place_copy_name(inode, "Ab12Cd");
    dir.write(copy, "the new content, being written");
    int held = open((dir / copy).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    std::string old = dir.read("DMC-T.XML");
    test::Run r = checker(dir, {"--recover", "-q", "DMC-T.XML"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.read("DMC-T.XML"), old);
    EXPECT_EQ(dir.read(copy), "the new content, being written");
    close(held);
    // Its writer gone, the copy is what the file gets.
    r = checker(dir, {"--recover", "-q", "DMC-T.XML"});
    EXPECT_EQ(r.err, finished_warning(copy));
    EXPECT_EQ(dir.read("DMC-T-LINK.XML"), "the new content, being written");
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"DMC-S.XML", "DMC-T-LINK.XML", "DMC-T.XML"}));
}

// A copy that cannot be finished stays, and is named: one whose file is no longer in its
// folder (a warning, in every run), and one whose write fails (a failed write, status 3).
TEST(LinkauditCrashSafety, CopiesThatCannotBeFinishedStay) {
    TempDir dir;
    ino_t inode = lay_out_linked(dir);
    // No file of the folder has this inode number: the folder's own is never one's copy.
    struct stat folder;
    ASSERT_EQ(stat(dir.path().c_str(), &folder), 0);
    std::string orphan = in_place_copy_name(folder.st_ino, "Zz99Yy");
    dir.write(orphan, "new content of a file gone");
    std::string copy = in_place_copy_name(inode, "Ab12Cd");
    std::string content = linked_target() + "<!-- the new content -->\n";
    dir.write(copy, content);
    const std::string orphan_warning = "pellux-linkaudit: WARNING: " + orphan +
                                       ": holds the new content of a file with several links "
                                       "that is no longer in its folder; left as it is\n";
    // The copies are taken in name order.
    auto in_order = [&](const std::string& of_copy) {
        return orphan < copy ? orphan_warning + of_copy : of_copy + orphan_warning;
    };
    // 16 blocks of 512 bytes: less than the copy.
    test::Run r = test::run({PELLUX_LINKAUDIT_BIN,
                             {"--recover", "-q", "DMC-T.XML"},
                             dir.path(),
                             "",
                             "ulimit -f 16; trap '' XFSZ;"});
    EXPECT_EQ(r.err, in_order("pellux-linkaudit: ERROR: Could not write DMC-T-LINK.XML: File "
                              "too large (its new content is in " +
                              copy + ")\n"));
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(dir.read(copy), content);
    EXPECT_EQ(dir.read("DMC-T.XML"), dir.read("DMC-T-LINK.XML"));
    r = checker(dir, update_args);
    EXPECT_EQ(r.err, in_order(finished_warning(copy)));
    EXPECT_EQ(r.status, 0);
    // Finished first, the copy's content is what the update then read.
    EXPECT_NE(dir.read("DMC-T-LINK.XML").find("<!-- the new content -->"), std::string::npos);
    EXPECT_EQ(dir.read("DMC-T.XML"), dir.read("DMC-T-LINK.XML"));
    EXPECT_EQ(dir.list(),
              (std::vector<std::string>{orphan, "DMC-S.XML", "DMC-T-LINK.XML", "DMC-T.XML"}));
}

// What is named like a copy but was not made by a writer of the file is never put into it: a
// FIFO (not waited on), a copy made by another user than the runner and the file's owner, a
// copy with a second name (another file linked there).
TEST(LinkauditCrashSafety, CopiesNoWriterMadeAreNotFinished) {
    struct Planted {
        std::string what;
        bool needs_root; // to give a file to another user
    };
    for (const Planted& c :
         {Planted{"fifo", false}, Planted{"other owner", true}, Planted{"second name", false}}) {
        if (c.needs_root && geteuid() != 0) {
            std::printf("skipped: %s needs root, to give a file to another user\n", c.what.c_str());
            continue;
        }
        TempDir dir;
        ino_t inode = lay_out_linked(dir);
        std::string copy = in_place_copy_name(inode, "Ab12Cd");
        std::string old = dir.read("DMC-T.XML");
        std::string warning;
        if (c.what == "fifo") {
            ASSERT_EQ(mkfifo((dir / copy).c_str(), 0600), 0);
        } else {
            dir.write(copy, "planted content");
            if (c.what == "other owner") {
                ASSERT_EQ(chown((dir / copy).c_str(), 65534, 65534), 0);
            } else {
                ASSERT_EQ(link((dir / copy).c_str(), (dir / "elsewhere").c_str()), 0);
            }
            warning = "pellux-linkaudit: WARNING: DMC-T-LINK.XML: left " + copy +
                      ", named as its copy in place, as it is: neither this user nor the "
                      "file's owner made it\n";
        }
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"-q", "DMC-T.XML"},
              std::vector<std::string>{"--recover", "-q", "DMC-T.XML"}}) {
            test::Run r = checker(dir, args);
            EXPECT_EQ(r.err, warning) << c.what;
            EXPECT_EQ(r.status, 0) << c.what;
            EXPECT_EQ(dir.read("DMC-T.XML"), old) << c.what;
        }
    }
}
