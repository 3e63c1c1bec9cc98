// The run pipeline: results committed in order whatever the workers' speed, the stop rule,
// whole batches for a slow committer, the byte budget from the files opened, one thread
// for one job, and libxml2's messages kept with their object.
#include "core/run/frame.hpp"
#include "core/run/pipeline.hpp"
#include "core/xml/xml_io.hpp"
#include "tests/support/cli_harness.hpp"

#include <libxml/parser.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace pellux;
using pellux::test::TempDir;

namespace {

// The frame sets libxml2 up for threads before every run of a tool; these tests run the
// pipeline without it.
class LibXml2ForThreads : public testing::Environment {
  public:
    void SetUp() override { prepare_libxml2_for_threads(); }
    void TearDown() override { xmlCleanupParser(); }
};

const testing::Environment* const libxml2_for_threads =
    testing::AddGlobalTestEnvironment(new LibXml2ForThreads);

PipelineLimits with_jobs(unsigned jobs) {
    PipelineLimits limits;
    limits.jobs = jobs;
    limits.batch_items = 3;
    return limits;
}

// Work that takes longer for some items, so later items often finish first.
void uneven_pause(size_t i) {
    if (i % 7 == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

} // namespace

TEST(Pipeline, CommitsEveryResultInOrder) {
    for (unsigned jobs : {1u, 2u, 8u}) {
        std::vector<size_t> committed;
        bool complete = run_ordered<size_t>(
            200, with_jobs(jobs),
            [](Worker&, size_t i) {
                uneven_pause(i);
                return i * i;
            },
            [&](size_t i, size_t& square) {
                EXPECT_EQ(square, i * i);
                committed.push_back(i);
                return true;
            });
        EXPECT_TRUE(complete);
        ASSERT_EQ(committed.size(), 200u) << jobs;
        for (size_t i = 0; i < committed.size(); ++i)
            ASSERT_EQ(committed[i], i) << jobs;
    }
}

// A result that counts how many of its kind exist at once.
struct Counted {
    static inline std::atomic<size_t> alive{0};
    static inline std::atomic<size_t> most{0};
    size_t value = 0;
    explicit Counted(size_t v) : value(v) { note(); }
    Counted(Counted&& other) noexcept : value(other.value) { note(); }
    Counted& operator=(Counted&&) = default;
    ~Counted() { --alive; }
    static void note() {
        size_t now = ++alive;
        size_t seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
    }
};

TEST(Pipeline, KeepsOnlyTheResultsOfTheWindow) {
    // A slow committer keeps the window full: the results waiting for it must be those of the
    // items in hand, each still its own, not one kept per item of the run.
    for (unsigned jobs : {1u, 2u, 8u}) {
        Counted::most = 0;
        size_t in_hand = items_in_hand(with_jobs(jobs));
        bool complete = run_ordered<Counted>(
            2000, with_jobs(jobs), [](Worker&, size_t i) { return Counted(i * 3); },
            [&](size_t i, Counted& result) {
                EXPECT_EQ(result.value, i * 3);
                if (i % 50 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return true;
            });
        EXPECT_TRUE(complete);
        EXPECT_EQ(Counted::alive.load(), 0u);
        // Those in hand, the one taken out to be committed, and each worker's result on its
        // way into its slot.
        EXPECT_LE(Counted::most.load(), in_hand + 1 + jobs) << jobs;
        EXPECT_LT(in_hand, 200u) << jobs;
    }
}

TEST(Pipeline, StopsCommittingWhenACommitSaysSo) {
    for (unsigned jobs : {1u, 8u}) {
        std::vector<size_t> committed;
        std::atomic<size_t> worked{0};
        bool complete = run_pipeline(
            1000, with_jobs(jobs), [&](Worker&, size_t) { ++worked; },
            [&](size_t i) {
                committed.push_back(i);
                return i != 5;
            });
        EXPECT_FALSE(complete);
        EXPECT_EQ(committed, (std::vector<size_t>{0, 1, 2, 3, 4, 5})) << jobs;
        // The window bounds the work done ahead of the committer.
        EXPECT_LT(worked.load(), 6u + 2 * 3 * jobs + 1) << jobs;
    }
}

// What the work throws on a worker, or the commit on the calling thread, is thrown by the
// pipeline on the calling thread once every worker has been joined, never std::terminate;
// nothing from the item that threw on is committed.
TEST(Pipeline, WhatWorkOrCommitThrowsReachesTheCaller) {
    for (unsigned jobs : {1u, 4u}) {
        for (bool in_commit : {false, true}) {
            size_t committed = 0;
            EXPECT_THROW(run_pipeline(
                             200, with_jobs(jobs),
                             [&](Worker&, size_t i) {
                                 if (!in_commit && i == 37)
                                     throw std::bad_alloc();
                             },
                             [&](size_t i) {
                                 if (in_commit && i == 37)
                                     throw std::runtime_error("commit");
                                 committed = i + 1;
                                 return true;
                             }),
                         std::exception)
                << jobs << " jobs";
            EXPECT_LE(committed, 37u) << jobs << " jobs";
        }
    }
}

TEST(Pipeline, ASlowCommitterStillGetsWholeBatchesWorkedOn) {
    // The committer is the slower side, as in a run that writes: the window is full all the
    // time, and a worker must still be handed whole batches, not the one slot a commit frees.
    // Each item reads a file, so that it counts in a batch (what opens none rides along).
    TempDir dir;
    dir.write("a.xml", "<a/>");
    std::mutex lock;
    std::vector<std::thread::id> worker_of(100);
    run_pipeline(
        100, with_jobs(4),
        [&](Worker& worker, size_t i) {
            EXPECT_TRUE(worker.read(dir / "a.xml", {}));
            std::lock_guard<std::mutex> guard(lock);
            worker_of[i] = std::this_thread::get_id();
        },
        [](size_t) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            return true;
        });
    // Batches of 3 from the first item on: every item of one batch goes to one worker.
    for (size_t first = 0; first < 100; first += 3) {
        for (size_t i = first + 1; i < std::min<size_t>(first + 3, 100); ++i)
            EXPECT_EQ(worker_of[i], worker_of[first]) << "item " << i;
    }
}

TEST(Pipeline, OneJobStartsNoThread) {
    std::thread::id caller = std::this_thread::get_id();
    std::set<std::thread::id> seen;
    run_pipeline(
        50, with_jobs(1), [&](Worker&, size_t) { seen.insert(std::this_thread::get_id()); },
        [](size_t) { return true; });
    EXPECT_EQ(seen, std::set<std::thread::id>{caller});
}

// An item counts for the size of its file from the moment its work opens it, and no name is
// looked up before: the work in hand stays within the budget, however the batches fall, and a
// file bigger than the whole budget is worked on alone, also where it waits in the middle of
// its batch while other workers hold batches of their own.
TEST(Pipeline, ByteBudgetBoundsTheWorkInHandAndABigFileRunsAlone) {
    TempDir dir;
    // Files of 30 bytes, and every tenth one of 500: more than the whole budget.
    dir.write("small.xml", "<a>" + std::string(23, ' ') + "</a>");
    dir.write("big.xml", "<a>" + std::string(493, ' ') + "</a>");
    auto size_of = [](size_t i) { return i % 10 == 9 ? size_t{500} : size_t{30}; };
    for (size_t batch : {1u, 3u}) {
        PipelineLimits limits = with_jobs(8);
        limits.byte_budget = 100;
        limits.batch_items = batch;
        std::mutex lock;
        size_t in_hand = 0;
        size_t items = 0;
        size_t most = 0;
        bool big_not_alone = false;
        std::vector<size_t> committed;
        run_pipeline(
            120, limits,
            [&](Worker& worker, size_t i) {
                EXPECT_TRUE(worker.read(dir / (i % 10 == 9 ? "big.xml" : "small.xml"), {}));
                {
                    std::lock_guard<std::mutex> guard(lock);
                    in_hand += size_of(i);
                    ++items;
                    if (items > 1)
                        most = std::max(most, in_hand);
                    if (size_of(i) == 500 && items != 1)
                        big_not_alone = true;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(300));
                std::lock_guard<std::mutex> guard(lock);
                in_hand -= size_of(i);
                --items;
            },
            [&](size_t i) {
                committed.push_back(i);
                return true;
            });
        EXPECT_LE(most, 100u) << batch;
        EXPECT_FALSE(big_not_alone) << batch;
        ASSERT_EQ(committed.size(), 120u) << batch;
        EXPECT_TRUE(std::is_sorted(committed.begin(), committed.end())) << batch;
    }
}

TEST(Pipeline, EachObjectKeepsItsOwnParserMessages) {
    TempDir dir;
    const size_t count = 40;
    for (size_t i = 0; i < count; ++i)
        dir.write("bad" + std::to_string(i) + ".xml", "<a>" + std::string(i, ' '));
    for (unsigned jobs : {1u, 4u}) {
        testing::internal::CaptureStderr();
        std::vector<std::string> messages(count);
        run_ordered<std::string>(
            count, with_jobs(jobs),
            [&](Worker& worker, size_t i) {
                XmlDoc doc = worker.read(dir / ("bad" + std::to_string(i) + ".xml"), {}).doc;
                EXPECT_FALSE(doc);
                return worker.take_messages();
            },
            [&](size_t i, std::string& text) {
                messages[i] = text;
                return true;
            });
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        for (size_t i = 0; i < count; ++i) {
            std::string name = dir / ("bad" + std::to_string(i) + ".xml");
            EXPECT_EQ(messages[i].rfind(name + ":1: parser error : ", 0), 0u) << messages[i];
            EXPECT_EQ(messages[i].find("bad" + std::to_string(i + 1) + ".xml"), std::string::npos);
        }
    }
}

// Files that cannot be opened make libxml2 look them up in its catalogs, which it sets up on
// the first lookup. Set up by several workers at once, the catalogs' lock was left taken and
// the cleanup at the end of the run waited for it forever. The frame sets them up before any
// thread starts. Each round runs in a child of its own, whose libxml2 starts afresh and is set
// up as the frame does it, and must end within half a minute.
TEST(Pipeline, WorkersThatMeetMissingFilesLetTheRunEnd) {
    TempDir dir;
    for (int round = 0; round < 40; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // libxml2 as it was before anything was set up, then what the frame does.
            xmlCleanupParser();
            prepare_libxml2_for_threads();
            PipelineLimits limits = with_jobs(8);
            limits.batch_items = 1;
            run_pipeline(
                64, limits,
                [&](Worker&, size_t i) {
                    read_xml(dir / ("missing-" + std::to_string(i) + ".XML"),
                             {.parser = XML_PARSE_NOERROR | XML_PARSE_NOWARNING});
                },
                [](size_t) { return true; });
            xmlCleanupParser();
            _exit(0);
        }
        int status = 0;
        pid_t ended = 0;
        for (int step = 0; step < 3000 && ended == 0; ++step) {
            ended = waitpid(child, &status, WNOHANG);
            if (ended == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (ended == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            FAIL() << "round " << round << ": the run did not end";
        }
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
    }
}

namespace {

// The threads of this process now.
size_t threads_now() {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++count;
    }
    return count;
}

// The threads of this process once those joined have left it: a joined thread can still be
// listed for a moment after its join returns (the kernel lets its waiter go before it takes it
// off the list), which on a loaded machine made a count one too many.
size_t threads_settled() {
    size_t count = threads_now();
    for (int same = 0, polls = 0; same < 20 && polls < 5000; ++polls) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        size_t now = threads_now();
        same = now == count ? same + 1 : 0;
        count = now;
    }
    return count;
}

} // namespace

// However many workers are asked for, a run starts at most WORKERS_PER_CPU per CPU and one
// per object; asking for more is no error, and the run is the same.
TEST(Pipeline, StartsBoundedWorkersWhateverTheJobsAsked) {
    // A sanitizer's runtime starts a thread of its own with the first thread started.
    std::thread([] {}).join();
    const size_t most = size_t{WORKERS_PER_CPU} * available_cpus();
    struct Case {
        unsigned jobs;
        size_t count;
        size_t workers;
    };
    const Case cases[] = {
        {999999, 4000, most},
        {static_cast<unsigned>(most + 1), 4000, most},
        {2, 4000, 2},
    };
    EXPECT_EQ(workers_for(999999, 3), std::min<size_t>(3, most));
    EXPECT_EQ(workers_for(1, 4000), 1u);
    for (const Case& c : cases) {
        EXPECT_EQ(workers_for(c.jobs, c.count), c.workers) << c.jobs << " for " << c.count;
        const size_t before = threads_settled();
        // Every worker has started by the time the first result is committed, and none has
        // ended: there is more work than the window holds.
        size_t during = 0;
        size_t committed = 0;
        bool complete = run_pipeline(
            c.count, with_jobs(c.jobs), [](Worker&, size_t) {},
            [&](size_t i) {
                if (i == 0)
                    during = threads_now();
                ++committed;
                return true;
            });
        EXPECT_TRUE(complete);
        EXPECT_EQ(committed, c.count);
        EXPECT_EQ(during - before, c.workers) << c.jobs << " for " << c.count;
    }
}
