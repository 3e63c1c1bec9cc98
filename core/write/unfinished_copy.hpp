// Writes in place that a killed writer left unfinished: finding the in-place copies that no
// writer holds (see in_place_copy_name in core/write/atomic_file.hpp) and finishing them.
#pragma once

#include "core/base/result.hpp"

#include <string>
#include <vector>

namespace pellux {

// One in-place copy that no writer holds; this run holds it (its lock) until it is destroyed.
class UnfinishedCopy {
  public:
    UnfinishedCopy(std::string copy, std::string target, int fd, bool foreign)
        : copy_(std::move(copy)), target_(std::move(target)), fd_(fd), foreign_(foreign) {}
    ~UnfinishedCopy();
    UnfinishedCopy(UnfinishedCopy&& other) noexcept;
    UnfinishedCopy& operator=(UnfinishedCopy&&) = delete;
    UnfinishedCopy(const UnfinishedCopy&) = delete;
    UnfinishedCopy& operator=(const UnfinishedCopy&) = delete;

    // The copy and a name of the file it belongs to, in its folder as the caller named it;
    // the target is empty when no entry of the folder is that file any more.
    const std::string& copy() const { return copy_; }
    const std::string& target() const { return target_; }
    // Whether it was made by neither this user nor the target's owner, or has other names:
    // then it is not to be finished (no writer of the target made it).
    bool foreign() const { return foreign_; }

    // Writes the copy's bytes over its target in place (unless it holds them already), as
    // the killed writer would have, and removes the copy. Fails with the system's reason;
    // the copy then stays.
    Result finish();

  private:
    std::string copy_;
    std::string target_;
    int fd_;
    bool foreign_;
};

// The in-place copies in the folder that `prefix` names ("" for the working directory, else
// a path ending in '/') whose writers are gone, each locked for the caller; none when the
// folder cannot be read. A copy that a writer still holds is passed over.
std::vector<UnfinishedCopy> unfinished_copies(const std::string& prefix);

} // namespace pellux
