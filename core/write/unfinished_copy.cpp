#include "core/write/unfinished_copy.hpp"

#include "core/base/file_system.hpp"
#include "core/write/atomic_file.hpp"
#include "core/write/pending_files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace pellux {

UnfinishedCopy::~UnfinishedCopy() {
    if (fd_ >= 0)
        close(fd_);
}

UnfinishedCopy::UnfinishedCopy(UnfinishedCopy&& other) noexcept
    : copy_(std::move(other.copy_)), target_(std::move(other.target_)), fd_(other.fd_),
      foreign_(other.foreign_) {
    other.fd_ = -1;
}

Result UnfinishedCopy::finish() {
    std::string data;
    if (lseek(fd_, 0, SEEK_SET) != 0)
        return Result::from_errno(errno, "lseek");
    if (Result read = read_to_end(fd_, data); !read)
        return read;
    // As the writer's own write in place, it is not cut in two by a catchable signal.
    SignalsHeld held;
    int target = open(target_.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    std::string now;
    bool whole = target >= 0 && read_to_end(target, now) && now == data;
    if (target >= 0)
        close(target);
    if (!whole) {
        if (Result written = write_over(target_, data); !written)
            return written;
    }
    if (unlink(copy_.c_str()) != 0)
        return Result::from_errno(errno, "unlink");
    return {};
}

namespace {

// The first (in byte order, whatever order the folder lists them in) of the names in
// `prefix`'s folder of the regular file `inode` on `device`: among the entries whose inode
// number the folder gives as `inode`, or else (as some file systems give other numbers in the
// folder than in the file) among all; "" when none is that file. `owner` is then its owner.
std::string name_of(const std::string& prefix,
                    const std::vector<std::pair<std::string, ino_t>>& entries, dev_t device,
                    ino_t inode, uid_t& owner) {
    std::string first;
    auto take = [&](const std::string& name) {
        struct stat st;
        if ((first.empty() || name < first) && lstat((prefix + name).c_str(), &st) == 0 &&
            S_ISREG(st.st_mode) && st.st_dev == device && st.st_ino == inode) {
            first = name;
            owner = st.st_uid;
        }
    };
    for (const auto& [name, number] : entries) {
        if (number == inode)
            take(name);
    }
    if (first.empty()) {
        for (const auto& [name, number] : entries)
            take(name);
    }
    return first.empty() ? first : prefix + first;
}

} // namespace

std::vector<UnfinishedCopy> unfinished_copies(const std::string& prefix) {
    std::vector<UnfinishedCopy> found;
    Expected<DirHandle> dir = open_directory(prefix.empty() ? "." : prefix);
    if (!dir)
        return found;
    std::vector<std::pair<std::string, ino_t>> copies;
    while (const dirent* entry = readdir(dir->get())) {
        ino_t inode = 0;
        if (is_in_place_copy_name(entry->d_name, inode))
            copies.emplace_back(entry->d_name, inode);
    }
    // Almost always none: the folder's other names, which tell each copy's file, are then
    // not kept (a folder of a large CSDB holds tens of thousands).
    if (copies.empty())
        return found;
    std::vector<std::pair<std::string, ino_t>> entries;
    rewinddir(dir->get());
    while (const dirent* entry = readdir(dir->get())) {
        std::string_view name = entry->d_name;
        ino_t inode = 0;
        if (!is_in_place_copy_name(name, inode) && name != "." && name != "..")
            entries.emplace_back(name, entry->d_ino);
    }
    // In name order, whatever order the folder lists them in.
    std::sort(copies.begin(), copies.end());
    for (const auto& [name, inode] : copies) {
        std::string path = prefix + name;
        // Without waiting on whatever may have been planted under such a name (a FIFO).
        int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st;
        // Not a copy, held by its writer, or removed by it between the listing and the lock.
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flock(fd, LOCK_EX | LOCK_NB) != 0 ||
            fstat(fd, &st) != 0 || st.st_nlink == 0) {
            close(fd);
            continue;
        }
        uid_t owner = 0;
        std::string target = name_of(prefix, entries, st.st_dev, inode, owner);
        // A writer makes its copy as itself, and may write the file: a copy made by anyone
        // else, or with other names (another file linked there), could put into the file what
        // its maker could not.
        bool trusted = st.st_nlink == 1 && (st.st_uid == geteuid() || st.st_uid == owner);
        found.emplace_back(path, target, fd, !target.empty() && !trusted);
    }
    return found;
}

} // namespace pellux
