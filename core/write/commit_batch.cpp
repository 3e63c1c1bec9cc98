#include "core/write/commit_batch.hpp"

#include "core/base/file_system.hpp"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>

namespace pellux {

CommitBatch::CommitBatch(size_t limit) : limit_(limit == 0 ? 1 : limit) {}

CommitBatch::~CommitBatch() = default;

std::vector<CommitBatch::Failure> CommitBatch::add(std::unique_ptr<AtomicFile> file,
                                                   std::string path) {
    Pending entry;
    // The real file as write() found it (no second look): its temporary is beside it.
    if (file->identified()) {
        entry.device = file->device();
        entry.inode = file->inode();
        entry.identified = true;
    }
    entry.path = std::move(path);
    if (Result closed = file->close_written(); !closed)
        return {closed.about(entry.path)};
    entry.file = std::move(file);
    pending_.push_back(std::move(entry));
    if (pending_.size() >= limit_)
        return flush();
    return {};
}

bool CommitBatch::holds(const std::string& path) const {
    if (pending_.empty())
        return false;
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    for (const Pending& p : pending_) {
        if (p.identified && p.device == st.st_dev && p.inode == st.st_ino)
            return true;
    }
    return false;
}

namespace {

// Flushes the filesystem holding `path` to disk; fails with the system's reason.
Result flush_filesystem(const std::string& path) {
    int fd = open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Result::from_errno(errno, "open");
    Result flushed = syncfs(fd) == 0 ? Result() : Result::from_errno(errno, "syncfs");
    close(fd);
    return flushed;
}

} // namespace

std::vector<CommitBatch::Failure> CommitBatch::flush() {
    std::vector<Failure> failures;
    std::vector<Pending> batch;
    batch.swap(pending_);
    // One flush per filesystem; a file whose device is unknown gets a flush of its own.
    std::set<dev_t> flushed;
    std::map<dev_t, std::string> failed;
    std::vector<bool> durable(batch.size(), false);
    std::vector<std::string> reasons(batch.size());
    for (size_t i = 0; i < batch.size(); ++i) {
        Pending& p = batch[i];
        if (p.identified && flushed.count(p.device) != 0) {
            durable[i] = true;
            continue;
        }
        if (p.identified && failed.count(p.device) != 0) {
            reasons[i] = failed[p.device];
            continue;
        }
        if (Result flushed_now = flush_filesystem(p.file->temporary())) {
            durable[i] = true;
            if (p.identified)
                flushed.insert(p.device);
        } else {
            reasons[i] = flushed_now.reason();
            if (p.identified)
                failed[p.device] = reasons[i];
        }
    }
    for (size_t i = 0; i < batch.size(); ++i) {
        Pending& p = batch[i];
        if (!durable[i]) {
            // Without proof that the data is on disk the real file is left as it was.
            failures.push_back({p.path, reasons[i]});
            continue;
        }
        if (Result renamed = p.file->rename_into_place(); !renamed)
            failures.push_back(renamed.about(p.path));
    }
    return failures;
}

} // namespace pellux
