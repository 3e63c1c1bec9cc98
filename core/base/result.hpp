// How core and the tool libraries report what went wrong: they return it, as a Result for
// one step or as Failures for many files, and only a tool's driver prints it.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace pellux {

// What went wrong with one file: its name as the caller knows it, and the reason (the
// system's words for errno, or the library's own).
struct Failure {
    std::string path;
    std::string reason;
};
using Failures = std::vector<Failure>;

// The outcome of one step that can fail: success, or the reason it failed. The caller, who
// knows which file the step was about, turns a failed one into a Failure with about().
class [[nodiscard]] Result {
  public:
    // Success.
    Result() = default;
    // A failure for `reason`.
    static Result failed(std::string reason) {
        Result result;
        result.failed_ = true;
        result.reason_ = std::move(reason);
        return result;
    }
    // A failure for the system's error number `error` (strerror's text).
    static Result from_errno(int error);

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    // Empty on success.
    const std::string& reason() const { return reason_; }
    // This failure as one of the file `path`.
    Failure about(std::string path) const { return {std::move(path), reason_}; }

  private:
    bool failed_ = false;
    std::string reason_;
};

} // namespace pellux
