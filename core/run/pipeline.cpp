#include "core/run/pipeline.hpp"

#include "core/run/frame.hpp"
#include "core/run/output.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

namespace pellux {
namespace {

// Items a worker sizes at once (see Dispatcher::take).
constexpr size_t SIZING_CHUNK = 64;

// How many batches' worth of objects of no cost one batch may hold (see Dispatcher::take).
constexpr size_t CHEAP_BATCHES = 4;

// Items handed out but not yet committed, at most, with limits.jobs the workers started.
size_t window_of(const PipelineLimits& limits) {
    return std::max<size_t>(1, limits.window_batches * limits.jobs) *
           std::max<size_t>(1, limits.batch_items);
}

// What the workers and the committer share: it hands the items out to the workers in
// batches, within the window and the byte budget, and tells the committer which are done.
// Every field is guarded by `lock_`.
class Dispatcher {
  public:
    Dispatcher(size_t count, const PipelineLimits& limits, PipelineSteps& steps)
        : count_(count), limits_(limits), steps_(steps), costs_(count, 0), known_(count, false),
          done_(count, false) {}

    // Waits until a batch may be handed out and returns [first, last), or nothing when the
    // run is over. An item's cost is asked by the worker that finds it missing, a chunk of
    // items at a time and outside the lock, so that the workers size the items in parallel
    // as they go: asked on the calling thread before the run (a stat per file), it kept the
    // other cores idle at the start of every run and cost a list of missing names more than
    // the rest of its work. The costs are still known before an item is handed out, so the
    // byte budget holds as it did.
    std::optional<std::pair<size_t, size_t>> take() {
        std::unique_lock<std::mutex> guard(lock_);
        while (!ready()) {
            if (claimed_ < count_)
                size_chunk(guard);
            else
                workers_wait_.wait(guard);
        }
        if (stopped_ || next_ >= count_)
            return std::nullopt;
        size_t first = next_;
        size_t bytes = 0;
        // Objects of no cost (a name that is not there, an empty file) ride along without
        // counting, up to CHEAP_BATCHES batches' worth: a list of missing names, handed out 16
        // at a time, kept the workers and the committer waking each other for every 16 names,
        // and ran slower with workers than without.
        size_t counted = 0;
        size_t most = CHEAP_BATCHES * std::max<size_t>(1, limits_.batch_items);
        while (next_ < sized_ && counted < limits_.batch_items && next_ - first < most &&
               next_ - committed_ < window() && bytes < limits_.batch_bytes &&
               (next_ == first || fits(costs_[next_]))) {
            if (costs_[next_] > 0)
                ++counted;
            bytes += costs_[next_];
            held_ += costs_[next_];
            ++next_;
        }
        // Another worker may take the next batch at once, when there is one.
        std::pair<size_t, size_t> batch(first, next_);
        bool more = next_ < count_ && ready();
        guard.unlock();
        if (more)
            workers_wait_.notify_one();
        return batch;
    }

    // Items [first, last) are done: marked at once per batch, so that a run of small
    // objects does not take the lock (and wake the committer) for each one.
    void finished(size_t first, size_t last) {
        bool next = false;
        {
            std::lock_guard<std::mutex> guard(lock_);
            for (size_t i = first; i < last; ++i)
                done_[i] = true;
            next = first <= committed_ && committed_ < last;
        }
        // Woken after the lock is released, so that the committer does not wake only to
        // wait for it.
        if (next)
            committer_wait_.notify_one();
    }

    // Waits until item i is done and returns the end of the done items from i on (at most a
    // batch of them, so that the committer makes room at least once a batch); 0 when a
    // worker failed first (see fail()).
    size_t wait_for(size_t i) {
        std::unique_lock<std::mutex> guard(lock_);
        committer_wait_.wait(guard, [&] { return done_[i] || failure_ != nullptr; });
        if (failure_ != nullptr)
            return 0;
        size_t end = i + 1;
        size_t most = i + std::max<size_t>(1, limits_.batch_items);
        while (end < count_ && end < most && done_[end])
            ++end;
        return end;
    }

    // Every item before `end` is committed.
    void committed(size_t end) {
        bool wake = false;
        {
            std::lock_guard<std::mutex> guard(lock_);
            bool was_ready = ready();
            for (size_t i = committed_; i < end; ++i)
                held_ -= costs_[i];
            committed_ = end;
            // A waiting worker is woken only when there is a batch for it again (the one
            // that takes it wakes the next): when the committer is the slower side (a run
            // that writes), waking every worker on every commit to find one free slot cost
            // the committer more time than its own work, and handed out batches of one file.
            wake = !was_ready && ready();
        }
        if (wake)
            workers_wait_.notify_one();
    }

    void stop() {
        std::lock_guard<std::mutex> guard(lock_);
        stopped_ = true;
        workers_wait_.notify_all();
    }

    // A worker's work threw: the run stops, and the committer takes the first such exception
    // from failure() once the workers are done, to throw it on its own thread.
    void fail(std::exception_ptr failure) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (failure_ == nullptr)
                failure_ = std::move(failure);
            stopped_ = true;
            workers_wait_.notify_all();
        }
        committer_wait_.notify_one();
    }

    std::exception_ptr failure() {
        std::lock_guard<std::mutex> guard(lock_);
        return failure_;
    }

  private:
    // Items handed out but not yet committed, at most.
    size_t window() const { return window_of(limits_); }

    // Whether a waiting worker can go on: the run is over, or a whole batch (or the rest of
    // the items) is sized and fits the window, and the next item fits the byte budget.
    bool ready() const {
        if (stopped_ || next_ >= count_)
            return true;
        size_t batch = std::min(std::max<size_t>(1, limits_.batch_items), count_ - next_);
        return sized_ >= next_ + batch && next_ - committed_ + batch <= window() &&
               fits(costs_[next_]);
    }

    // Asks the costs of the next chunk of items not yet asked, with `guard` released meanwhile.
    void size_chunk(std::unique_lock<std::mutex>& guard) {
        size_t first = claimed_;
        size_t last = std::min(count_, first + SIZING_CHUNK);
        claimed_ = last;
        std::vector<size_t> sizes;
        sizes.reserve(last - first);
        guard.unlock();
        for (size_t i = first; i < last; ++i)
            sizes.push_back(steps_.cost(i));
        guard.lock();
        for (size_t i = first; i < last; ++i) {
            costs_[i] = sizes[i - first];
            known_[i] = true;
        }
        bool was_ready = ready();
        while (sized_ < count_ && known_[sized_])
            ++sized_;
        // A worker that waits for these costs (sized by another) can go on.
        if (!was_ready && ready())
            workers_wait_.notify_all();
    }

    // Whether an item of `bytes` may join the work in hand; one bigger than the budget
    // waits until nothing else is held.
    bool fits(size_t bytes) const { return held_ == 0 || held_ + bytes <= limits_.byte_budget; }

    const size_t count_;
    const PipelineLimits& limits_;
    PipelineSteps& steps_;
    std::vector<size_t> costs_;
    std::vector<bool> known_; // whether costs_[i] is asked
    size_t sized_ = 0;        // items whose costs, and those of every item before, are known
    size_t claimed_ = 0;      // first item whose cost no worker has begun to ask
    std::mutex lock_;
    std::condition_variable workers_wait_;
    std::condition_variable committer_wait_;
    std::vector<bool> done_;
    size_t next_ = 0;      // first item not handed out
    size_t committed_ = 0; // items committed
    size_t held_ = 0;      // bytes handed out and not committed
    bool stopped_ = false;
    std::exception_ptr failure_;
};

// Every item on the calling thread, each committed as soon as it is done.
bool run_alone(size_t count, PipelineSteps& steps) {
    Worker worker;
    for (size_t i = 0; i < count; ++i) {
        steps.work(worker, i);
        if (!steps.commit(i))
            return false;
    }
    return true;
}

// The workers' threads. However the committer leaves (its last commit, a stop, an
// exception), the run is stopped and every thread joined before the work they share goes.
class Crew {
  public:
    explicit Crew(Dispatcher& dispatcher) : dispatcher_(dispatcher) {}
    ~Crew() {
        dispatcher_.stop();
        for (std::thread& thread : threads_)
            thread.join();
    }
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;

    // Starts up to `jobs` workers, with every signal blocked (see run_pipeline); stops at the
    // first that cannot start and fails with why.
    Result start(unsigned jobs, PipelineSteps& steps) {
        threads_.reserve(jobs);
        sigset_t all;
        sigset_t before;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &before);
        Result refused;
        for (unsigned t = 0; t < jobs && refused; ++t) {
            try {
                threads_.emplace_back([this, &steps] { serve(steps); });
            } catch (const std::system_error& e) {
                refused = Cause{e.code().message(), e.code().value(), "pthread_create"};
            } catch (const std::bad_alloc&) {
                refused = Result::from_errno(ENOMEM, "pthread_create");
            }
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return refused;
    }

    size_t size() const { return threads_.size(); }

  private:
    // One worker's life: batches until the run is over. What its work throws (memory that
    // runs out, say) ends the run on the committer's thread, never the process here.
    void serve(PipelineSteps& steps) {
        try {
            Worker worker;
            while (auto batch = dispatcher_.take()) {
                for (size_t i = batch->first; i < batch->second; ++i)
                    steps.work(worker, i);
                dispatcher_.finished(batch->first, batch->second);
            }
        } catch (...) {
            dispatcher_.fail(std::current_exception());
        }
    }

    Dispatcher& dispatcher_;
    std::vector<std::thread> threads_;
};

} // namespace

unsigned workers_for(unsigned jobs, size_t count) {
    size_t most = std::min<size_t>(count, size_t{WORKERS_PER_CPU} * available_cpus());
    return static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>(jobs, most)));
}

size_t items_in_hand(const PipelineLimits& limits) {
    // Without threads each item is committed as soon as it is done.
    return limits.jobs <= 1 ? 1 : window_of(limits);
}

bool run_pipeline(size_t count, const PipelineLimits& asked, PipelineSteps& steps) {
    // The window of work in hand grows with the workers, so it is the workers started that
    // count, not the number asked for.
    PipelineLimits limits = asked;
    limits.jobs = workers_for(asked.jobs, count);
    if (limits.jobs <= 1)
        return run_alone(count, steps);

    Dispatcher dispatcher(count, limits, steps);
    bool complete = true;
    {
        Crew crew(dispatcher);
        unsigned jobs = limits.jobs;
        // Signals go to the calling thread alone: it is the one that writes files, so a
        // handler that removes unfinished temporary files runs between its steps, as in a run
        // without workers. The workers start with every signal blocked.
        if (Result started = crew.start(jobs, steps); !started) {
            // A shortage of threads (a process limit, memory for their stacks) leaves the
            // work to the workers that started, or else to the calling thread.
            print_err(std::string(running_tool_name()) + ": WARNING: Could not start " +
                      std::to_string(jobs - crew.size()) + " of " + std::to_string(jobs) +
                      " workers: " + started.reason() + "\n");
            if (crew.size() == 0)
                return run_alone(count, steps);
        }
        size_t i = 0;
        while (i < count && complete) {
            size_t end = dispatcher.wait_for(i);
            if (end == 0)
                break;
            for (; i < end && complete; ++i)
                complete = steps.commit(i);
            dispatcher.committed(i);
        }
    }
    if (std::exception_ptr failure = dispatcher.failure())
        std::rethrow_exception(failure);
    return complete;
}

size_t file_cost(const std::string& path) {
    struct stat st;
    if (path == "-" || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return static_cast<size_t>(st.st_size);
}

} // namespace pellux
