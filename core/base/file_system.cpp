#include "core/base/file_system.hpp"

#include <unistd.h>

#include <cerrno>
#include <new>

namespace pellux {

std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

Result read_to_end(int fd, std::string& out, size_t limit) {
    char block[1 << 16];
    size_t taken = 0;
    for (;;) {
        ssize_t got = read(fd, block, sizeof block);
        if (got == 0)
            return {};
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return Result::from_errno(errno, "read");
        }
        auto n = static_cast<size_t>(got);
        if (n > limit - taken)
            return Result::from_errno(EFBIG, "read");
        taken += n;
        out.append(block, n);
    }
}

Result write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Result::from_errno(errno, "write");
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

Expected<DirHandle> open_directory(const std::string& path) {
    DirHandle dir(opendir(path.c_str()));
    // Memory for the stream's buffer that cannot be had is a fault of resources, as for any
    // allocation, not a directory that cannot be read (which a caller reports as missing).
    if (!dir && errno == ENOMEM)
        throw std::bad_alloc();
    if (!dir)
        return Cause::of_errno(errno, "opendir");
    return dir;
}

} // namespace pellux
