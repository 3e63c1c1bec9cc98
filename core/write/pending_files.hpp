// Temporary files that a terminating signal must not leave behind.
#pragma once

#include "core/base/result.hpp"

#include <signal.h>

#include <string>

namespace pellux {

// Makes every signal whose default action ends the process (SIGINT, SIGTERM, SIGHUP,
// SIGPIPE, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, the faults, the
// real-time signals and the rest; each unless it is ignored, as a shell does for background
// jobs and nohup) remove every registered temporary file and then end the run by the same
// signal, with the action it had before; ignores SIGXFSZ, so that writing past the file size
// limit fails with "File too large" instead of killing the run. Call before any temporary
// file exists; a second call changes nothing.
void remove_pending_files_on_signals();

// Removes every registered temporary file now, as a signal would (the run is ending on a
// failure it cannot go on after); the files stay registered until their owners let them go.
void remove_pending_files();

// While one lives, the signals above wait: a registration, a rename over a real file or a
// write in place is never cut in two by them.
class SignalsHeld {
  public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t saved_;
};

// One temporary file name, held in a buffer of its own so that the signal handler can read it
// without allocating.
class PendingFile {
  public:
    PendingFile() = default;
    // Unregisters; the file itself is left to its owner.
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Creates a file from the mkstemp template `pattern` (a name ending in "XXXXXX") and
    // registers its name, both while signals are held. Returns the open descriptor (the
    // caller closes it); fails with the system's reason.
    Expected<int> create(const std::string& pattern);
    // The created file's name (empty before create() succeeded).
    const char* name() const { return name_ != nullptr ? name_ : ""; }
    // Forgets the file: it is renamed, removed, or kept on purpose. Call with signals held
    // when the file's fate changes at the same moment.
    void release();

  private:
    friend struct PendingList;

    char* name_ = nullptr;
    bool registered_ = false;
    PendingFile* previous_ = nullptr;
    PendingFile* next_ = nullptr;
};

} // namespace pellux
