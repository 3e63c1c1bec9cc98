#include "core/base/file_system.hpp"

#include <unistd.h>

#include <cerrno>

namespace pellux {

std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool read_to_end(int fd, std::string& out, size_t limit) {
    char block[1 << 16];
    size_t taken = 0;
    for (;;) {
        ssize_t got = read(fd, block, sizeof block);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        auto n = static_cast<size_t>(got);
        if (n > limit - taken) {
            errno = EFBIG;
            return false;
        }
        taken += n;
        out.append(block, n);
    }
}

} // namespace pellux
