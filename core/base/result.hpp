// How core and the tool libraries report what went wrong: they return it, as an Expected<T>
// (a value, or the reason there is none) or a Result (a step that gives no value) for one
// step, or as Failures for many files, and only a tool's driver prints it.
#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace pellux {

// Why a step failed: the words a message shows (strerror's for the system's error number,
// or the library's own), the system's error number itself (0 when the reason is not the
// system's), and the step that failed, named after the call ("open", "rename", "fsync";
// empty where no single call failed). Messages show the words; the number and the step are
// for callers that decide by them (a file that is not there, say) and for whoever debugs.
struct Cause {
    std::string text;
    int error = 0;
    const char* step = "";

    // The library's own reason `text`.
    static Cause because(std::string text) { return {std::move(text), 0, ""}; }
    // The system's error number `error` at `step` (strerror's text).
    static Cause of_errno(int error, const char* step = "");
};

// What went wrong with one file: its name as the caller knows it, and the reason (the
// system's words for errno, or the library's own).
struct Failure {
    std::string path;
    std::string reason;
};
using Failures = std::vector<Failure>;

template <class T = void> class Expected;

// The outcome of a step that gives no value: success, or the reason it failed.
using Result = Expected<void>;

// The outcome of one step that can fail: its value, or the reason there is none. The caller,
// who knows which file the step was about, turns a failed one into a Failure with about().
// A Cause converts to a failed Expected of any type, so that a step passes on the failure of
// the step it called with `return failed.why();`.
template <class T> class [[nodiscard]] Expected {
  public:
    // Success with `value`.
    Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    // A failure for `cause`.
    Expected(Cause cause) : state_(std::in_place_index<1>, std::move(cause)) {}
    // A failure for `text`, the library's own reason.
    static Expected failed(std::string text) { return Cause::because(std::move(text)); }
    // A failure for the system's error number `error` at `step` (strerror's text).
    static Expected from_errno(int error, const char* step = "") {
        return Cause::of_errno(error, step);
    }

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The value; only on success.
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // Why it failed; only on failure.
    const Cause& why() const { return std::get<1>(state_); }
    // Why it failed in words; empty on success.
    const std::string& reason() const { return ok() ? no_reason() : why().text; }
    // The system's error number of the failure; 0 on success or for the library's own.
    int error() const { return ok() ? 0 : why().error; }
    // This failure as one of the file `path`.
    Failure about(std::string path) const { return {std::move(path), reason()}; }

  private:
    static const std::string& no_reason() {
        static const std::string none;
        return none;
    }

    std::variant<T, Cause> state_;
};

template <> class [[nodiscard]] Expected<void> {
  public:
    // Success.
    Expected() = default;
    // A failure for `cause`.
    Expected(Cause cause) : failed_(true), cause_(std::move(cause)) {}
    // A failure for `text`, the library's own reason.
    static Expected failed(std::string text) { return Cause::because(std::move(text)); }
    // A failure for the system's error number `error` at `step` (strerror's text).
    static Expected from_errno(int error, const char* step = "") {
        return Cause::of_errno(error, step);
    }

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }

    // Why it failed; only on failure.
    const Cause& why() const { return cause_; }
    // Why it failed in words; empty on success.
    const std::string& reason() const { return cause_.text; }
    // The system's error number of the failure; 0 on success or for the library's own.
    int error() const { return cause_.error; }
    // This failure as one of the file `path`.
    Failure about(std::string path) const { return {std::move(path), cause_.text}; }

  private:
    bool failed_ = false;
    Cause cause_;
};

} // namespace pellux
