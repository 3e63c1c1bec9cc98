#include "linkaudit/target_file.hpp"

#include "core/run/output.hpp"
#include "core/run/standard_output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pellux::linkaudit {

Result write_standard_output(const std::string& data) {
    print_out(data);
    // Reported as this target's failed write, not again when the run ends.
    return finish_standard_output();
}

bool file_holds(const std::string& path, const std::string& data) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    bool same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                static_cast<size_t>(st.st_size) == data.size();
    // Compared block by block, so a file that differs early costs little.
    char block[65536];
    size_t at = 0;
    while (same) {
        ssize_t got = read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            same = got == 0 && at == data.size();
            break;
        }
        auto n = static_cast<size_t>(got);
        same = at + n <= data.size() && data.compare(at, n, block, n) == 0;
        at += n;
    }
    close(fd);
    return same;
}

} // namespace pellux::linkaudit
