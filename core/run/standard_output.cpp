/*
 * Keeps closed output descriptors occupied and passes flushing and write results on to
 * StandardStreams.
 */
#include "core/run/standard_output.hpp"

#include "core/run/output.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace pellux {

void hold_closed_standard_streams() {
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        int held = open("/dev/null", O_RDONLY);
        // open returns the lowest free descriptor: with standard input closed too, that is 0, and
        // must be moved to fd.
        if (held >= 0 && held != fd) {
            dup2(held, fd);
            close(held);
        }
    }
}

void flush_standard_output() {
    StandardStreams::get().flush();
}

Result finish_standard_output() {
    StandardStreams& streams = StandardStreams::get();
    streams.flush();
    return streams.take_output_result();
}

} // namespace pellux
