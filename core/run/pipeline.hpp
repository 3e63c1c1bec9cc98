// One run's work over its objects: workers read the objects and do each one's own work,
// in batches, while the calling thread takes the results in the objects' order and does
// everything that order matters for (printing, registering, writing, stop rules).
#pragma once

#include "core/run/worker.hpp"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace pellux {

// The most workers a run starts for each CPU it may run on (available_cpus): enough to keep
// every CPU busy while some workers wait for their files; more would only cost each thread's
// memory (a -j of hundreds of thousands once started tens of thousands of threads).
inline constexpr unsigned WORKERS_PER_CPU = 4;

// The workers a run of `count` objects starts for `jobs` asked: at most one per object and
// WORKERS_PER_CPU per CPU, at least one.
unsigned workers_for(unsigned jobs, size_t count);

struct PipelineLimits {
    unsigned jobs = 1;       // workers asked for (workers_for says how many start); 1 runs
                             // everything on the calling thread
    size_t batch_items = 16; // objects handed to a worker at once, at most
    size_t batch_bytes = size_t{1} << 20; // a batch ends once its files reach this size
    size_t window_batches = 2;            // batches per worker handed out but not yet committed
    // File bytes handed out but not yet committed, over all workers; a file bigger than this
    // is worked on alone.
    size_t byte_budget = size_t{256} << 20;
};

// Calls work(worker, i) for every i in [0, count) and commit(i) in ascending order of i on
// the calling thread, commit(i) after work(i) has returned. `cost(i)` is the size that item
// i counts for in the byte budget (asked only with more than one job, by the workers, on
// their threads, before item i is handed out). With one job no thread is started and the
// calling thread's worker does the work; with more, workers_for(limits.jobs, count) workers
// are started. Each worker is made on
// its own thread and lives for the run. When commit returns false, no further item is
// committed and no further work is started; the call returns false once the workers are
// done. Returns true when every item was committed. libxml2 must be set up for threads
// (the frame does it before a tool's run) when the work reads documents.
bool run_pipeline(size_t count, const PipelineLimits& limits,
                  const std::function<size_t(size_t)>& cost,
                  const std::function<void(Worker&, size_t)>& work,
                  const std::function<bool(size_t)>& commit);

// The most items that are handed out and not yet committed at once in a run of `limits`,
// taking limits.jobs as the workers that start: the window of work in hand, 1 with one
// worker. A run never starts more workers than its jobs, so its window is never wider.
size_t items_in_hand(const PipelineLimits& limits);

// The same with a result per item: work returns it, commit receives it. The results wait in
// a ring of items_in_hand slots, not one per item: a run of a million objects keeps only the
// window's results, however big each is.
template <class Result>
bool run_ordered(size_t count, const PipelineLimits& limits,
                 const std::function<size_t(size_t)>& cost,
                 const std::function<Result(Worker&, size_t)>& work,
                 const std::function<bool(size_t, Result&)>& commit) {
    // Item i's slot is i modulo the window: the items in hand are fewer, so no two of them
    // share one. Each slot is written by one worker and read by the committer after the
    // pipeline has passed it over (the hand-over orders the two); the committer empties it
    // before the item is marked committed, which is what lets a worker take the slot again.
    PipelineLimits started = limits;
    started.jobs = workers_for(limits.jobs, count);
    std::vector<std::optional<Result>> slots(std::min(count, items_in_hand(started)));
    auto slot = [&](size_t i) -> std::optional<Result>& { return slots[i % slots.size()]; };
    return run_pipeline(
        count, started, cost, [&](Worker& worker, size_t i) { slot(i).emplace(work(worker, i)); },
        [&](size_t i) {
            Result result = std::move(*slot(i));
            slot(i).reset();
            return commit(i, result);
        });
}

// The size of the file `path` in bytes, 0 when it cannot be told (standard input, a
// missing file): the usual cost of an object.
size_t file_cost(const std::string& path);

} // namespace pellux
