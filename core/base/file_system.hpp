// Small pieces of the POSIX file system interface that several tools and core modules use.
#pragma once

#include "core/base/result.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace pellux {

// The directory part of `path`: "." when it has no '/', "/" when its only '/' leads.
std::string directory_of(const std::string& path);

// Appends everything left to read from the descriptor `fd` to `out` (a read interrupted by a
// signal is tried again), at most `limit` bytes. Fails with the system's reason when a read
// fails, or with EFBIG's when there is more than `limit` to read; `out` then holds what was
// read before.
Result read_to_end(int fd, std::string& out, size_t limit = SIZE_MAX);

// Writes all of `data` to the descriptor `fd` (a write interrupted by a signal is tried
// again). Fails with the system's reason; part of the data may then be written.
Result write_all(int fd, std::string_view data);

// What tells one state of a file from another without reading it: which file it is (device
// and inode), its size and its modification and change times. A write by anyone changes the
// times, a save that replaces the file changes the inode.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified {};
    struct timespec changed {};

    static FileStamp of(const struct stat& st) {
        return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    bool operator==(const FileStamp& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

// An open directory stream (opendir), closed when the handle goes; the only place that
// closes one.
struct DirCloser {
    void operator()(DIR* dir) const noexcept { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Opens `path` for reading its entries; fails with the system's reason when it cannot be
// opened, and throws std::bad_alloc when memory for the stream runs out.
Expected<DirHandle> open_directory(const std::string& path);

} // namespace pellux
