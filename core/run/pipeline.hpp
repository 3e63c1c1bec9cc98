// One run's work over its objects: workers read the objects and do each one's own work,
// in batches, while the calling thread takes the results in the objects' order and does
// everything that order matters for (printing, registering, writing, stop rules).
#pragma once

#include "core/run/worker.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <type_traits>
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
    // is worked on alone. An item counts for the size of the first regular file its work opens
    // by name (through read_xml: see OpenWatch), from the moment it is open;
    // before, for the mean size of the items done so far; after its work, when it opened none,
    // for nothing.
    size_t byte_budget = size_t{256} << 20;
};

// The two steps of a run over `count` objects, which run_pipeline calls for each item i:
// work(worker, i) on a worker's thread through that thread's own `worker`, and commit(i) on
// the calling thread, in ascending order of i and after work(i) has returned. work is called
// for different items at once on different threads. One small interface rather than a
// function object per step, so that what the pipeline calls is the step itself: a wrapped
// function object costs a chain of calls (and allocations) for every item.
class PipelineSteps {
  public:
    // Item i's own work.
    virtual void work(Worker& worker, size_t i) = 0;
    // Takes item i's work; false stops the run.
    virtual bool commit(size_t i) = 0;

  protected:
    ~PipelineSteps() = default;
};

// Runs `steps` over the items [0, count). With one job no thread is started and the calling
// thread's worker does the work; with more, workers_for(limits.jobs, count) workers are
// started. Each worker is made on its own thread and lives for the run. When commit returns
// false, no further item is committed and no further work is started; the call returns
// false once the workers are done. Returns true when every item was committed. What work or
// commit throws is thrown on the calling thread once every worker has been joined. libxml2
// must be set up for threads (the frame does it before a tool's run) when the work reads
// documents.
bool run_pipeline(size_t count, const PipelineLimits& limits, PipelineSteps& steps);

// The most items that are handed out and not yet committed at once in a run of `limits`,
// taking limits.jobs as the workers that start: the window of work in hand, 1 with one
// worker. A run never starts more workers than its jobs, so its window is never wider.
size_t items_in_hand(const PipelineLimits& limits);

namespace pipeline_steps {

// The steps of two callables, called directly.
template <class Work, class Commit> class Callables final : public PipelineSteps {
  public:
    Callables(Work& work, Commit& commit) : work_(work), commit_(commit) {}
    void work(Worker& worker, size_t i) override { work_(worker, i); }
    bool commit(size_t i) override { return commit_(i); }

  private:
    Work& work_;
    Commit& commit_;
};

// The steps of callables whose work returns a result that commit receives. The results wait
// in a ring of `slots` slots (items_in_hand of the run), not one per item: a run of a million
// objects keeps only the window's results, however big each is. Item i's slot is i modulo
// the ring: the items in hand are fewer, so no two of them share one. Each slot is written by
// one worker and read by the committer after the pipeline has passed it over (the hand-over
// orders the two); the committer empties it before the item is marked committed, which is
// what lets a worker take the slot again.
template <class Result, class Work, class Commit> class Ordered final : public PipelineSteps {
  public:
    Ordered(size_t slots, Work& work, Commit& commit)
        : slots_(std::max<size_t>(1, slots)), work_(work), commit_(commit) {}
    void work(Worker& worker, size_t i) override { slot(i).emplace(work_(worker, i)); }
    bool commit(size_t i) override {
        Result result = std::move(*slot(i));
        slot(i).reset();
        return commit_(i, result);
    }

  private:
    std::optional<Result>& slot(size_t i) { return slots_[i % slots_.size()]; }

    std::vector<std::optional<Result>> slots_;
    Work& work_;
    Commit& commit_;
};

} // namespace pipeline_steps

// run_pipeline with the steps work(worker, i) and commit(i) -> bool.
template <class Work, class Commit>
bool run_pipeline(size_t count, const PipelineLimits& limits, Work&& work, Commit&& commit) {
    pipeline_steps::Callables<std::remove_reference_t<Work>, std::remove_reference_t<Commit>> steps(
        work, commit);
    return run_pipeline(count, limits, steps);
}

// The same with a result per item: work(worker, i) returns it, commit(i, result) receives
// it. At most the window's results exist at once besides the one being committed.
template <class Result, class Work, class Commit>
bool run_ordered(size_t count, const PipelineLimits& limits, Work&& work, Commit&& commit) {
    // The window is that of the workers that start, never more than the jobs.
    PipelineLimits started = limits;
    started.jobs = workers_for(limits.jobs, count);
    pipeline_steps::Ordered<Result, std::remove_reference_t<Work>, std::remove_reference_t<Commit>>
        steps(std::min(count, items_in_hand(started)), work, commit);
    return run_pipeline(count, started, steps);
}

} // namespace pellux
