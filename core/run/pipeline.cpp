#include "core/run/pipeline.hpp"

#include "core/run/frame.hpp"
#include "core/run/output.hpp"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <system_error>
#include <thread>

namespace pellux {
namespace {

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
//
// No item is sized before it is handed out: asked beforehand, a file's size was a stat of
// its name besides the read's own open and status of it (twice the kernel's name lookup for
// each object, which made a list of missing names slower with workers than without). An item
// is handed out with a reserve, the mean size of the items done so far (a guess before the
// first), and corrected to its true size when its work opens its file (`opened`, from the
// status the read takes of it) or, when its work opens none, to 0 once it is done. A file
// that makes the work in hand exceed the budget waits there, before it is parsed, until the
// commits make room for it or it can be worked on alone.
class Dispatcher {
  public:
    Dispatcher(size_t count, const PipelineLimits& limits)
        : count_(count), limits_(limits), costs_(count, 0), opened_(count, false),
          done_(count, false) {}

    // Waits until a batch may be handed out and returns [first, last), or nothing when the
    // run is over.
    std::optional<std::pair<size_t, size_t>> take() {
        std::unique_lock<std::mutex> guard(lock_);
        workers_wait_.wait(guard, [&] { return ready(); });
        if (stopped_ || next_ >= count_)
            return std::nullopt;
        size_t first = next_;
        size_t bytes = 0;
        size_t reserve = reserve_now();
        // Objects of no cost (a name that is not there, an empty file) ride along without
        // counting, up to CHEAP_BATCHES batches' worth: a list of missing names, handed out 16
        // at a time, kept the workers and the committer waking each other for every 16 names,
        // and ran slower with workers than without. They are known as such only once the run
        // has met them: the reserve is 0 while the objects done so far were of no cost.
        size_t counted = 0;
        size_t most = CHEAP_BATCHES * std::max<size_t>(1, limits_.batch_items);
        while (next_ < count_ && counted < limits_.batch_items && next_ - first < most &&
               next_ - committed_ < window() && bytes < limits_.batch_bytes &&
               (next_ == first || fits(reserve))) {
            if (reserve > 0)
                ++counted;
            costs_[next_] = reserve;
            bytes += reserve;
            held_ += reserve;
            ++next_;
        }
        ++working_;
        // Another worker may take the next batch at once, when there is one.
        std::pair<size_t, size_t> batch(first, next_);
        bool more = next_ < count_ && ready();
        guard.unlock();
        if (more)
            workers_wait_.notify_one();
        return batch;
    }

    // The work of item i, of the batch [first, ...) on this worker, has opened its file, of
    // `bytes` bytes. When the work in hand then exceeds the budget, the items of the batch
    // before i are marked done (so that their commits can make room) and `first` becomes i;
    // the call returns once the file fits, or once every other worker with a batch waits
    // here too and i is the first of the waiting items (a file bigger than the budget is
    // worked on alone), or the run is stopped.
    void opened(size_t i, size_t bytes, size_t& first) {
        std::unique_lock<std::mutex> guard(lock_);
        bool was_ready = ready();
        held_ = held_ - costs_[i] + bytes;
        costs_[i] = bytes;
        opened_[i] = true;
        sizes_ += bytes;
        ++sized_;
        if (admitted(i)) {
            // A file smaller than its reserve may make room for others.
            made_room(was_ready);
            return;
        }
        bool wake_committer = mark_done(first, i);
        first = i;
        waiting_.insert(i);
        admission_wait_.notify_all();
        if (wake_committer)
            committer_wait_.notify_one();
        admission_wait_.wait(guard, [&] {
            return admitted(i) || (working_ == waiting_.size() && *waiting_.begin() == i);
        });
        waiting_.erase(i);
        admission_wait_.notify_all();
    }

    // Items [first, last) are done: marked at once per batch, so that a run of small
    // objects does not take the lock (and wake the committer) for each one.
    void finished(size_t first, size_t last) {
        bool next = false;
        {
            std::lock_guard<std::mutex> guard(lock_);
            bool was_ready = ready();
            next = mark_done(first, last);
            --working_;
            made_room(was_ready);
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
            if (!waiting_.empty())
                admission_wait_.notify_all();
        }
        if (wake)
            workers_wait_.notify_one();
    }

    void stop() {
        std::lock_guard<std::mutex> guard(lock_);
        stopped_ = true;
        workers_wait_.notify_all();
        admission_wait_.notify_all();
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
            admission_wait_.notify_all();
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
    // the items) fits the window, and an item of the reserve fits the byte budget.
    bool ready() const {
        if (stopped_ || next_ >= count_)
            return true;
        size_t reserve = reserve_now();
        // Objects of no cost go out in batches of CHEAP_BATCHES batches' worth, and wait for
        // room for one: woken for each batch's worth of room that the commits made, the
        // workers took the cheap objects a batch at a time, and waking them was most of what
        // the committer did in a list of missing names.
        size_t whole =
            std::max<size_t>(1, limits_.batch_items) * (reserve == 0 ? CHEAP_BATCHES : 1);
        size_t batch = std::min({whole, window(), count_ - next_});
        return next_ - committed_ + batch <= window() && fits(reserve);
    }

    // What an item not yet opened counts for: the mean size of the items sized so far, or,
    // before any, a batch's bytes shared among its items.
    size_t reserve_now() const {
        if (sized_ == 0)
            return limits_.batch_bytes / std::max<size_t>(1, limits_.batch_items);
        return sizes_ / sized_;
    }

    // Whether an item of `bytes` may join the work in hand; one bigger than the budget
    // waits until nothing else is held.
    bool fits(size_t bytes) const { return held_ == 0 || held_ + bytes <= limits_.byte_budget; }

    // Whether the work of item i, whose file is open, may go on: the work in hand (i's true
    // size included) fits the budget, or i is all of it, or the run is stopped.
    bool admitted(size_t i) const {
        return stopped_ || held_ <= limits_.byte_budget || held_ == costs_[i];
    }

    // Wakes what may go on now that the work in hand is less (`was_ready`: whether a batch
    // could be handed out before): a worker waiting for its file's room, a worker waiting for
    // a batch. Called with the lock held.
    void made_room(bool was_ready) {
        if (!waiting_.empty())
            admission_wait_.notify_all();
        if (!was_ready && ready())
            workers_wait_.notify_one();
    }

    // Marks items [first, last) done; those whose work opened no file count for nothing from
    // now on. Whether the committer waits for one of them.
    bool mark_done(size_t first, size_t last) {
        for (size_t i = first; i < last; ++i) {
            done_[i] = true;
            if (opened_[i])
                continue;
            held_ -= costs_[i];
            costs_[i] = 0;
            ++sized_;
        }
        return first <= committed_ && committed_ < last;
    }

    const size_t count_;
    const PipelineLimits& limits_;
    std::vector<size_t> costs_; // what each item handed out counts for in `held_`
    std::vector<bool> opened_;  // whether its work has opened its file
    size_t sizes_ = 0;          // the sizes of the items sized (opened, or done without a file)
    size_t sized_ = 0;          // how many they are
    std::mutex lock_;
    std::condition_variable workers_wait_;
    std::condition_variable committer_wait_;
    std::condition_variable admission_wait_;
    std::vector<bool> done_;
    size_t next_ = 0;          // first item not handed out
    size_t committed_ = 0;     // items committed
    size_t held_ = 0;          // bytes handed out and not committed
    size_t working_ = 0;       // workers with a batch
    std::set<size_t> waiting_; // items whose work waits in opened()
    bool stopped_ = false;
    std::exception_ptr failure_;
};

// What a worker's reads tell the dispatcher: the size of the first file that an item's work
// opens (its object's own; what else it reads is not counted).
class ItemOpens final : public OpenWatch {
  public:
    explicit ItemOpens(Dispatcher& dispatcher)
        : dispatcher_(dispatcher), before_(watch_opens(this)) {}
    ~ItemOpens() { watch_opens(before_); }
    ItemOpens(const ItemOpens&) = delete;
    ItemOpens& operator=(const ItemOpens&) = delete;

    void start_batch(size_t first) { first_ = first; }
    void start_item(size_t i) {
        item_ = i;
        told_ = false;
    }
    // The first item of the batch not yet marked done.
    size_t first() const { return first_; }

    void opened(size_t bytes) override {
        if (told_)
            return;
        told_ = true;
        dispatcher_.opened(item_, bytes, first_);
    }

  private:
    Dispatcher& dispatcher_;
    OpenWatch* before_;
    size_t first_ = 0;
    size_t item_ = 0;
    bool told_ = true;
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
            ItemOpens opens(dispatcher_);
            while (auto batch = dispatcher_.take()) {
                opens.start_batch(batch->first);
                for (size_t i = batch->first; i < batch->second; ++i) {
                    opens.start_item(i);
                    steps.work(worker, i);
                }
                // Items that waited for room may have been marked done already.
                dispatcher_.finished(opens.first(), batch->second);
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

    Dispatcher dispatcher(count, limits);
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

} // namespace pellux
