#include "core/pending_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <cstring>

namespace pellux {
namespace {

const int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// The registered files. Changed only while the cleanup signals are held, and read only by
// the handler, so the handler always sees a whole list.
PendingFile* volatile first_pending = nullptr;

sigset_t cleanup_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : cleanup_signals)
        sigaddset(&set, signal);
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
    // SA_RESETHAND has restored the default action; the signal is held while the handler
    // runs and is delivered again as soon as it returns.
    raise(signal);
}

} // namespace

void remove_pending_files_on_signals() {
    std::signal(SIGXFSZ, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = remove_and_reraise;
    action.sa_mask = cleanup_set();
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    for (int signal : cleanup_signals) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            sigaction(signal, &action, nullptr);
    }
}

SignalsHeld::SignalsHeld() {
    sigset_t set = cleanup_set();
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

int PendingFile::create(const std::string& pattern) {
    SignalsHeld held;
    release();
    std::free(name_);
    name_ = static_cast<char*>(std::malloc(pattern.size() + 1));
    if (name_ == nullptr)
        return -1;
    std::memcpy(name_, pattern.c_str(), pattern.size() + 1);
    int fd = mkostemp(name_, O_CLOEXEC);
    if (fd < 0) {
        std::free(name_);
        name_ = nullptr;
        return -1;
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
