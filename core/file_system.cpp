/*
 * Takes a path's directory by text alone, and reads a descriptor through to its end.
 */
#include "core/file_system.hpp"

#include <unistd.h>

#include <cerrno>

namespace pellux {

std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // For "/a" the slash is at 0, where substr(0, 0) would give an empty string.
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool read_to_end(int fd, std::string& out) {
    char block[1 << 16];
    for (;;) {
        ssize_t got = read(fd, block, sizeof block);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // Bytes read before the failure stay in `out`.
            return false;
        }
        out.append(block, static_cast<size_t>(got));
    }
}

} // namespace pellux
