#include "core/write/pending_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <cstdlib>
#include <cstring>

namespace pellux {
namespace {

// Every signal whose default action ends the process and that a handler can catch: those
// that terminate it and those that also dump core, the real-time signals included. SIGXFSZ
// is ignored instead (see remove_pending_files_on_signals).
constexpr int FIXED_SIGNALS[] = {SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                 SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                                 SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

template <class Each> void for_each_fatal_signal(Each each) {
    for (int signal : FIXED_SIGNALS)
        each(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        each(signal);
}

// The registered files. Changed only while the fatal signals are held, and read only by
// the handler, so the handler always sees a whole list.
PendingFile* volatile first_pending = nullptr;

// What each signal did before its handler was set: the handler puts it back before the
// signal is delivered again, so that the run ends as it would have (or a sanitizer's handler
// reports a fault).
struct sigaction previous_actions[NSIG];

sigset_t fatal_set() {
    sigset_t set;
    sigemptyset(&set);
    for_each_fatal_signal([&](int signal) { sigaddset(&set, signal); });
    return set;
}

} // namespace

// Friend-free access for the handler: the list links are walked through these.
struct PendingList {
    static void remove_all();
};

namespace {

extern "C" void remove_and_reraise(int signal) {
    PendingList::remove_all();
    // The signal stays blocked while the handler runs: raised again, it is delivered with
    // its earlier action as soon as the handler returns (a fault, before its instruction
    // runs again).
    sigaction(signal, &previous_actions[signal], nullptr);
    raise(signal);
}

} // namespace

void remove_pending_files_on_signals() {
    std::signal(SIGXFSZ, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = remove_and_reraise;
    action.sa_mask = fatal_set();
    for_each_fatal_signal([&](int signal) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            return;
        // Set up once, however often a tool's run starts in one process.
        if (current.sa_handler == remove_and_reraise)
            return;
        previous_actions[signal] = current;
        sigaction(signal, &action, nullptr);
    });
}

void remove_pending_files() {
    SignalsHeld held;
    PendingList::remove_all();
}

SignalsHeld::SignalsHeld() {
    sigset_t set = fatal_set();
    sigprocmask(SIG_BLOCK, &set, &saved_);
}

SignalsHeld::~SignalsHeld() {
    sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

PendingFile::~PendingFile() {
    SignalsHeld held;
    release();
    std::free(name_);
}

Expected<int> PendingFile::create(const std::string& pattern) {
    SignalsHeld held;
    release();
    std::free(name_);
    name_ = static_cast<char*>(std::malloc(pattern.size() + 1));
    if (name_ == nullptr)
        return Cause::of_errno(ENOMEM, "malloc");
    std::memcpy(name_, pattern.c_str(), pattern.size() + 1);
    int fd = mkostemp(name_, O_CLOEXEC);
    if (fd < 0) {
        Cause cause = Cause::of_errno(errno, "mkostemp");
        std::free(name_);
        name_ = nullptr;
        return cause;
    }
    next_ = first_pending;
    previous_ = nullptr;
    if (next_ != nullptr)
        next_->previous_ = this;
    first_pending = this;
    registered_ = true;
    return fd;
}

void PendingFile::release() {
    if (!registered_)
        return;
    SignalsHeld held;
    if (previous_ != nullptr)
        previous_->next_ = next_;
    else
        first_pending = next_;
    if (next_ != nullptr)
        next_->previous_ = previous_;
    previous_ = next_ = nullptr;
    registered_ = false;
}

void PendingList::remove_all() {
    for (PendingFile* p = first_pending; p != nullptr; p = p->next_)
        unlink(p->name_);
}

} // namespace pellux
