#include "core/atomic_file.hpp"

#include "core/file_system.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pellux {

namespace {

// Follows a chain of symbolic links to the final name (relative link texts are taken
// relative to the link's own directory). Gives `path` unchanged when it is no link; stops
// after 40 hops as the kernel does.
std::string resolve_links(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        std::vector<char> buffer(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        ssize_t n = readlink(current.c_str(), buffer.data(), buffer.size());
        if (n < 0 || static_cast<size_t>(n) >= buffer.size())
            return current;
        std::string link(buffer.data(), static_cast<size_t>(n));
        if (!link.empty() && link[0] == '/') {
            current = link;
        } else {
            size_t slash = current.rfind('/');
            current = slash == std::string::npos ? link : current.substr(0, slash + 1) + link;
        }
    }
    return current;
}

} // namespace

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0)
        close(fd_);
    if (!temp_.empty() && !committed_)
        unlink(temp_.c_str());
}

Result AtomicFile::fail() {
    last_reason_ = std::strerror(errno);
    return Result::failed(last_reason_);
}

Result AtomicFile::not_written() const {
    return last_reason_.empty() ? Result::from_errno(EBADF) : Result::failed(last_reason_);
}

Result AtomicFile::write(const std::string& data) {
    target_ = resolve_links(path_);
    struct stat original;
    bool exists = stat(target_.c_str(), &original) == 0;

    // A leading dot and a non-".XML" ending keep the temporary file out of every directory
    // scan the tools make, should a run be killed before it is removed.
    std::string dir = directory_of(target_);
    std::string base =
        target_.substr(target_.rfind('/') == std::string::npos ? 0 : target_.rfind('/') + 1);
    temp_ = (dir == "." && target_.find('/') == std::string::npos ? std::string() : dir + "/") +
            "." + base + ".tmp-XXXXXX";
    std::vector<char> name(temp_.begin(), temp_.end());
    name.push_back('\0');
    fd_ = mkstemp(name.data());
    if (fd_ < 0) {
        temp_.clear();
        return fail();
    }
    temp_.assign(name.data());

    if (exists) {
        if (fchmod(fd_, original.st_mode & 07777) != 0)
            return fail();
        // Keeping the owner needs privileges a normal user lacks; the file is then owned by
        // whoever runs the tool, as any new file would be.
        if (fchown(fd_, original.st_uid, original.st_gid) != 0 && errno != EPERM)
            return fail();
    }

    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail();
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return {};
}

Result AtomicFile::commit() {
    if (fd_ >= 0 && fsync(fd_) != 0)
        return fail();
    if (Result closed = close_written(); !closed)
        return closed;
    return rename_into_place();
}

Result AtomicFile::close_written() {
    if (fd_ < 0)
        return not_written();
    int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0)
        return fail();
    return {};
}

Result AtomicFile::rename_into_place() {
    if (temp_.empty() || fd_ >= 0)
        return not_written();
    if (rename(temp_.c_str(), target_.c_str()) != 0)
        return fail();
    // The directory is not flushed: should the rename be lost in a crash, the old file is
    // still whole, and a flush per file would double the cost of updating a whole CSDB.
    committed_ = true;
    return {};
}

} // namespace pellux
