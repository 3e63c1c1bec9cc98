#include "core/run/progress.hpp"

#include "core/base/file_system.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pellux {
namespace {

std::chrono::milliseconds delay_before_showing{1000};
constexpr std::chrono::milliseconds REDRAW_INTERVAL{100};

// Only the thread that commits results writes messages, so one pointer serves.
ProgressLine* current_line = nullptr;

// Whether the terminal can go back to the start of a line and erase it: not where TERM is
// unset, empty or "dumb" (an editor's shell buffer, say), which would show the escapes.
bool can_erase_lines() {
    const char* term = std::getenv("TERM");
    return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

} // namespace

ProgressLine::ProgressLine(const char* tool, bool wanted, int fd)
    : tool_(tool), fd_(fd), active_(wanted && isatty(fd) == 1 && can_erase_lines()),
      start_(std::chrono::steady_clock::now()), previous_(current_line) {
    current_line = this;
}

ProgressLine::~ProgressLine() {
    erase();
    current_line = previous_;
}

#ifdef PELLUX_TEST_HOOKS
void ProgressLine::set_delay(std::chrono::milliseconds delay) {
    delay_before_showing = delay;
}
#endif

void ProgressLine::update(size_t done, size_t total, std::string_view phase) {
    if (!active_)
        return;
    auto now = std::chrono::steady_clock::now();
    if (now - start_ < delay_before_showing)
        return;
    if (shown_ && now - last_draw_ < REDRAW_INTERVAL && done != total)
        return;
    last_draw_ = now;
    shown_ = true;
    // A carriage return and "erase to the end of the line" redraw it in place; an unknown
    // total (0) is left out.
    std::string line = "\r";
    line.append(tool_).append(": ").append(phase).append(" ").append(std::to_string(done));
    if (total > 0)
        line.append("/").append(std::to_string(total));
    line.append("\x1b[K");
    write_text(line);
}

void ProgressLine::erase() {
    if (!shown_)
        return;
    shown_ = false;
    write_text("\r\x1b[K");
}

void ProgressLine::write_text(const std::string& text) {
    // A line that cannot be shown is no failure of the run.
    (void)write_all(fd_, text);
}

void erase_progress() {
    if (current_line != nullptr)
        current_line->erase();
}

} // namespace pellux
