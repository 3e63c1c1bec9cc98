#include "core/write/atomic_file.hpp"

#include "core/base/file_system.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pellux {

namespace {

// Whether the runner may follow the symbolic link `link` (lstat gave `st`). The new file is
// made beside the link's final target, so the kernel's protection against links planted in
// shared folders (protected_symlinks) never sees the link; its rule is applied here, whatever
// the system's setting: a link in a sticky, world-writable folder is followed only when its
// owner is the runner or the folder's owner.
bool may_follow(const std::string& link, const struct stat& st) {
    struct stat folder;
    if (stat(directory_of(link).c_str(), &folder) != 0)
        return false;
    if ((folder.st_mode & S_ISVTX) == 0 || (folder.st_mode & S_IWOTH) == 0)
        return true;
    return st.st_uid == geteuid() || st.st_uid == folder.st_uid;
}

// What resolve_links found at the final name: its lstat, which is its stat as the chain
// ended there.
struct FinalName {
    bool known = false; // false when the chain did not end within the hops
    bool exists = false;
    struct stat st {};
};

// Follows a chain of symbolic links to the final name (relative link texts are taken
// relative to the link's own directory) into `current`, and what is there into `final`.
// Gives `path` unchanged when it is no link; stops after 40 hops as the kernel does. False
// when a link may not be followed.
bool resolve_links(const std::string& path, std::string& current, FinalName& final) {
    current = path;
    final = FinalName{};
    for (int hop = 0; hop < 40; ++hop) {
        struct stat& st = final.st;
        final.exists = lstat(current.c_str(), &st) == 0;
        if (!final.exists || !S_ISLNK(st.st_mode)) {
            final.known = true;
            return true;
        }
        if (!may_follow(current, st))
            return false;
        std::vector<char> buffer(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        ssize_t n = readlink(current.c_str(), buffer.data(), buffer.size());
        if (n < 0 || static_cast<size_t>(n) >= buffer.size())
            return true;
        std::string link(buffer.data(), static_cast<size_t>(n));
        if (!link.empty() && link[0] == '/') {
            current = link;
        } else {
            size_t slash = current.rfind('/');
            current = slash == std::string::npos ? link : current.substr(0, slash + 1) + link;
        }
    }
    return true;
}

// The names of the extended attributes of `path` (none where the file system has none).
std::vector<std::string> attribute_names(const std::string& path) {
    std::vector<char> list;
    for (;;) {
        ssize_t size = listxattr(path.c_str(), nullptr, 0);
        if (size <= 0)
            return {};
        list.resize(static_cast<size_t>(size));
        size = listxattr(path.c_str(), list.data(), list.size());
        if (size >= 0) {
            list.resize(static_cast<size_t>(size));
            break;
        }
        if (errno != ERANGE)
            return {};
    }
    std::vector<std::string> names;
    for (size_t at = 0; at < list.size();) {
        std::string name(list.data() + at);
        at += name.size() + 1;
        if (!name.empty())
            names.push_back(std::move(name));
    }
    return names;
}

// The value of attribute `name` of `path` into `value`; fails with the system's reason.
Result attribute_value(const std::string& path, const std::string& name, std::vector<char>& value) {
    for (;;) {
        ssize_t size = getxattr(path.c_str(), name.c_str(), nullptr, 0);
        if (size < 0)
            return Result::from_errno(errno, "getxattr");
        value.resize(static_cast<size_t>(size));
        size = getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        if (size >= 0) {
            value.resize(static_cast<size_t>(size));
            return {};
        }
        if (errno != ERANGE)
            return Result::from_errno(errno, "getxattr");
    }
}

#ifdef PELLUX_FAULT_POINTS
// Test builds only: PELLUX_FAULT names the point of a write in place at which the process is
// killed (SIGKILL, as nothing can catch), so that tests can show what a kill there leaves;
// "in-place-bytes:N" kills it once N bytes are written in place.
const char* fault_wanted() {
    static const char* wanted = std::getenv("PELLUX_FAULT");
    return wanted;
}

void fault_point(const char* point) {
    const char* wanted = fault_wanted();
    if (wanted != nullptr && std::strcmp(wanted, point) == 0)
        raise(SIGKILL);
}

Result write_with_faults(int fd, const std::string& data) {
    const char* wanted = fault_wanted();
    const char* bytes = "in-place-bytes:";
    if (wanted == nullptr || std::strncmp(wanted, bytes, std::strlen(bytes)) != 0)
        return write_all(fd, data);
    size_t stop = std::strtoull(wanted + std::strlen(bytes), nullptr, 10);
    if (stop >= data.size())
        return write_all(fd, data);
    if (Result written = write_all(fd, std::string_view(data).substr(0, stop)); !written)
        return written;
    raise(SIGKILL);
    return Result::from_errno(EINTR, "write");
}
#else
void fault_point(const char*) {}

Result write_with_faults(int fd, const std::string& data) {
    return write_all(fd, data);
}
#endif

// POSIX ACLs are permissions: a file that cannot keep them is not written at all.
bool is_acl(const std::string& name) {
    return name == "system.posix_acl_access" || name == "system.posix_acl_default";
}

} // namespace

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0)
        close(fd_);
    if (*temp_.name() != '\0' && !committed_) {
        SignalsHeld held;
        unlink(temp_.name());
        temp_.release();
    }
}

Result AtomicFile::fail(const char* step) {
    return fail(Cause::of_errno(errno, step));
}

Result AtomicFile::fail(Cause cause) {
    failure_ = cause;
    return cause;
}

Result AtomicFile::not_written() const {
    return failure_ ? Result(*failure_) : Result::from_errno(EBADF);
}

Result AtomicFile::write(const std::string& data) {
    FinalName final;
    if (!resolve_links(path_, target_, final))
        return fail(Cause::of_errno(EACCES, "readlink"));
    struct stat& original = final.st;
    bool exists = final.known ? final.exists : stat(target_.c_str(), &original) == 0;
    if (exists) {
        device_ = original.st_dev;
        inode_ = original.st_ino;
        identified_ = true;
    }
    if (expected_ && (!exists || !(FileStamp::of(original) == *expected_)))
        return fail(Cause::because(CHANGED_WHILE_UPDATED));
    // The in-place save the file would otherwise get is refused when the runner may not
    // write the file; replacing it would need only the folder's permission.
    if (exists && faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)
        return fail("faccessat");
    in_place_ = exists && S_ISREG(original.st_mode) && original.st_nlink > 1;

    std::string dir = directory_of(target_);
    std::string pattern = (dir == "." && target_.find('/') == std::string::npos ? std::string()
                           : dir == "/"                                         ? dir
                                                                                : dir + "/") +
                          TEMPORARY_NAME_PATTERN;
    Expected<int> created = temp_.create(pattern);
    if (!created)
        return fail(created.why());
    fd_ = *created;

    // The data first: a write by a normal user clears set-user-ID and set-group-ID (and a
    // capability attribute), so the file's own metadata is given to it afterwards.
    if (Result written = write_all(fd_, data); !written)
        return fail(written.why());
    if (exists && !in_place_) {
        // Owner and group where allowed (a normal user may give the file only a group that
        // the user belongs to), then the permission bits, which a change of owner would
        // clear: set-user-ID and set-group-ID only for the same owner and group.
        // A new file mostly has them already (the runner's, in the runner's folder), and
        // is then left as it is.
        struct stat made;
        if (fstat(fd_, &made) != 0)
            return fail("fstat");
        if (made.st_uid != original.st_uid || made.st_gid != original.st_gid) {
            if (fchown(fd_, original.st_uid, original.st_gid) != 0) {
                if (errno != EPERM)
                    return fail("fchown");
                if (fchown(fd_, static_cast<uid_t>(-1), original.st_gid) != 0 && errno != EPERM)
                    return fail("fchown");
            }
            if (fstat(fd_, &made) != 0)
                return fail("fstat");
        }
        mode_t mode = original.st_mode & 07777;
        if (made.st_uid != original.st_uid || made.st_gid != original.st_gid)
            mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
        if (fchmod(fd_, mode) != 0)
            return fail("fchmod");
        std::vector<char> value;
        for (const std::string& name : attribute_names(target_)) {
            Result kept = attribute_value(target_, name, value);
            if (kept && fsetxattr(fd_, name.c_str(), value.data(), value.size(), 0) != 0)
                kept = Result::from_errno(errno, "fsetxattr");
            if (!kept) {
                if (is_acl(name))
                    return fail(kept.why());
                warnings_.push_back("Could not keep extended attribute " + name + ": " +
                                    kept.reason());
            }
        }
    } else if (!exists) {
        // A new file gets the permissions any program's new file gets (0666 less the umask),
        // not the temporary's 0600.
        mode_t mask = umask(0);
        umask(mask);
        if (fchmod(fd_, 0666 & ~mask) != 0)
            return fail("fchmod");
    }

    if (in_place_)
        data_ = data;
    return {};
}

Result AtomicFile::commit() {
    if (fd_ >= 0 && fsync(fd_) != 0)
        return fail("fsync");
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
        return fail("close");
    return {};
}

Result AtomicFile::rename_into_place() {
    if (*temp_.name() == '\0' || fd_ >= 0)
        return not_written();
    if (in_place_)
        return write_in_place();
    // Looked at with signals held, so that nothing of the run comes between the look and
    // the rename; an editor's save in between is the one thing no look can rule out.
    SignalsHeld held;
    if (changed_since_read())
        return fail(Cause::because(CHANGED_WHILE_UPDATED));
    if (rename(temp_.name(), target_.c_str()) != 0)
        return fail("rename");
    // The directory is not flushed: should the rename be lost in a crash, the old file is
    // still whole, and a flush per file would double the cost of updating a whole CSDB.
    committed_ = true;
    temp_.release();
    return {};
}

bool AtomicFile::changed_since_read() const {
    if (!expected_)
        return false;
    struct stat st;
    return stat(target_.c_str(), &st) != 0 || !(FileStamp::of(st) == *expected_);
}

Result AtomicFile::write_in_place() {
    // The whole new content is durable in the temporary file by now. From the first byte
    // written in place until the real file is whole again, the temporary is the copy that
    // counts: signals wait, and it is first given the name that says which file it belongs
    // to, with a lock that says its writer is alive, and that name is made durable. A run
    // that finds such a copy unlocked (its writer was killed) finishes the write from it.
    SignalsHeld held;
    if (changed_since_read())
        return fail(Cause::because(CHANGED_WHILE_UPDATED));
    std::string plain = temp_.name();
    size_t slash = plain.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : plain.substr(0, slash + 1);
    std::string copy = folder + in_place_copy_name(inode_, plain.substr(plain.size() - 6));
    int lock = open(plain.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (lock < 0)
        return fail("open");
    auto unlock = [&] { close(lock); };
    // Renamed, never linked: the copy has one name at every moment, so that no run takes it
    // for a file linked in by someone else. A file system that cannot refuse to replace gets
    // a plain rename (the name holds the unique six characters of the temporary).
    auto rename_to_copy = [&]() -> Result {
        if (renameat2(AT_FDCWD, plain.c_str(), AT_FDCWD, copy.c_str(), RENAME_NOREPLACE) == 0)
            return {};
        if (errno != EINVAL)
            return Result::from_errno(errno, "renameat2");
        if (rename(plain.c_str(), copy.c_str()) != 0)
            return Result::from_errno(errno, "rename");
        return {};
    };
    Result named =
        flock(lock, LOCK_EX | LOCK_NB) != 0 ? Result::from_errno(errno, "flock") : rename_to_copy();
    if (!named) {
        unlock();
        return fail(named.why());
    }
    temp_.release();
    copy_ = copy;
    committed_ = true; // the copy's fate is decided below
    int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Result durable = dir < 0           ? Result::from_errno(errno, "open")
                     : fsync(dir) != 0 ? Result::from_errno(errno, "fsync")
                                       : Result();
    if (dir >= 0)
        close(dir);
    if (!durable) {
        unlink(copy.c_str());
        unlock();
        return fail(durable.why());
    }
    fault_point("in-place-copy-named");
    if (Result written = write_over(target_, data_); !written) {
        Cause cause = written.why();
        cause.text += " (its new content is in " + copy + ")";
        unlock();
        return fail(std::move(cause));
    }
    unlink(copy.c_str());
    unlock();
    return {};
}

std::string in_place_copy_name(ino_t inode, const std::string& six) {
    // TEMPORARY_NAME_PATTERN less its six placeholders.
    std::string prefix(TEMPORARY_NAME_PATTERN, std::strlen(TEMPORARY_NAME_PATTERN) - 6);
    return prefix + std::to_string(static_cast<unsigned long long>(inode)) + "-" + six;
}

bool is_in_place_copy_name(std::string_view name, ino_t& inode) {
    size_t prefix = std::strlen(TEMPORARY_NAME_PATTERN) - 6;
    if (name.size() < prefix + 8 || name.compare(0, prefix, TEMPORARY_NAME_PATTERN, prefix) != 0)
        return false;
    size_t dash = name.size() - 7;
    if (name[dash] != '-' || dash == prefix)
        return false;
    unsigned long long number = 0;
    for (size_t i = prefix; i < dash; ++i) {
        if (name[i] < '0' || name[i] > '9' || number > (~0ULL - 9) / 10)
            return false;
        number = number * 10 + static_cast<unsigned>(name[i] - '0');
    }
    for (size_t i = dash + 1; i < name.size(); ++i) {
        if (std::isalnum(static_cast<unsigned char>(name[i])) == 0)
            return false;
    }
    inode = static_cast<ino_t>(number);
    return true;
}

Result write_over(const std::string& path, const std::string& data) {
    int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Result::from_errno(errno, "open");
    Result written = lseek(fd, 0, SEEK_SET) != 0 ? Result::from_errno(errno, "lseek")
                                                 : write_with_faults(fd, data);
    if (written)
        fault_point("in-place-written");
    if (written && ftruncate(fd, static_cast<off_t>(data.size())) != 0)
        written = Result::from_errno(errno, "ftruncate");
    if (written && fsync(fd) != 0)
        written = Result::from_errno(errno, "fsync");
    if (written)
        fault_point("in-place-flushed");
    if (close(fd) != 0 && written)
        written = Result::from_errno(errno, "close");
    return written;
}

} // namespace pellux
