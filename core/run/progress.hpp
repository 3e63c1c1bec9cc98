// The progress line of a long run: one self-updating line on standard error, shown only on a
// terminal and only once the run has lasted a while, erased before any other message.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace pellux {

class ProgressLine {
  public:
    // A line for `tool` on file descriptor `fd`, shown only when `wanted` and `fd` is a
    // terminal that can erase a line (TERM set, and not "dumb"). While it lives it is the process's
    // current line (see erase_progress).
    ProgressLine(const char* tool, bool wanted, int fd = 2);
    // Erases the line.
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Notes that `done` of `total` objects of `phase` ("checking") are done. The line appears
    // once the delay has passed since the line was made and is redrawn at most ten times a
    // second. Nothing is shown when the line is inactive. Write failures are ignored.
    void update(size_t done, size_t total, std::string_view phase);

    // Clears the line when it is shown; the next update draws it again.
    void erase();

    bool active() const { return active_; }

#ifdef PELLUX_TEST_HOOKS
    // The time a run lasts before the line appears: about a second; tests shorten it.
    static void set_delay(std::chrono::milliseconds delay);
#endif

  private:
    void write_text(const std::string& text);

    const char* tool_;
    int fd_;
    bool active_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_draw_;
    ProgressLine* previous_;
};

// Erases the current progress line, if any is shown: every message writer calls it first.
void erase_progress();

} // namespace pellux
