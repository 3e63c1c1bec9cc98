#include "core/standard_output.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace pellux {

void hold_closed_standard_streams() {
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        int held = open("/dev/null", O_RDONLY);
        if (held >= 0 && held != fd) {
            dup2(held, fd);
            close(held);
        }
    }
}

namespace {

// The reason of the first failed flush. The C library drops the buffered bytes of a failed
// write and keeps only the error flag, so a later flush succeeds and the reason is lost unless
// it is kept when the flush fails.
int first_failure = 0;

} // namespace

void flush_standard_output() {
    errno = 0;
    if (std::fflush(stdout) != 0 && first_failure == 0)
        first_failure = errno != 0 ? errno : EIO;
}

Result finish_standard_output() {
    flush_standard_output();
    int reason = first_failure;
    first_failure = 0;
    if (reason == 0 && !std::ferror(stdout))
        return {};
    std::clearerr(stdout);
    return Result::from_errno(reason != 0 ? reason : EIO);
}

} // namespace pellux
