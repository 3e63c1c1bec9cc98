// Replacing a file whole: the new content goes to a temporary file beside the real one,
// which is renamed over it only once it is complete and on disk.
#pragma once

#include "core/base/file_system.hpp"
#include "core/base/result.hpp"
#include "core/write/pending_files.hpp"

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellux {

// The name of every temporary file, in the directory of the file it replaces: a leading dot
// and a fixed length keep it out of the tools' directory scans and within any name limit.
inline constexpr const char* TEMPORARY_NAME_PATTERN = ".pellux-XXXXXX";

// A file with several links is written in place, from a durable copy of its new content that
// is named after the file: TEMPORARY_NAME_PATTERN's ".pellux-", the file's inode number, '-'
// and the six characters of the temporary it was. Its writer holds an exclusive flock on it
// for as long as the copy lives, so one that nobody holds was left by a writer that was
// killed (core/write/unfinished_copy finishes it).
std::string in_place_copy_name(ino_t inode, const std::string& six);

// Whether the folder entry `name` is an in-place copy's name; then `inode` is the inode
// number of the file it belongs to.
bool is_in_place_copy_name(std::string_view name, ino_t& inode);

// Writes `data` over the content of the regular file `path` in place (the same inode, so
// every link of it sees the new content), cuts it to that length and flushes it to disk.
// Fails with the system's reason; the file may then hold part of the data.
Result write_over(const std::string& path, const std::string& data);

// The reason of a write refused because the file is no longer as the caller read it.
inline constexpr const char* CHANGED_WHILE_UPDATED = "changed while it was being updated";

class AtomicFile {
  public:
    // Prepares to replace `path`. A symbolic link is followed to its final target, which is
    // the file replaced (the link itself stays). Nothing is created until write().
    explicit AtomicFile(std::string path);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    // Removes the temporary file unless commit() succeeded or it was kept on purpose.
    ~AtomicFile();

    // Asks that the real file still be as `stamp` says (as it was when the caller read it)
    // when write() begins and when it is put in place: one that has changed since, or gone,
    // is left as it is, and the step fails with CHANGED_WHILE_UPDATED. Call before write().
    void expect(const FileStamp& stamp) { expected_ = stamp; }

    // Checks that the runner may write the real file (as opening it for writing would), then
    // creates the temporary file with the original's owner and group where allowed, its
    // permission bits (set-user-ID and set-group-ID only when owner and group were kept) and
    // its extended attributes, POSIX ACLs included, and writes `data` to it. An attribute
    // other than an ACL that cannot be set is named in warnings(). Fails with the system's
    // reason at any step; the real file is then untouched.
    Result write(const std::string& data);

    // Flushes the temporary file to disk and puts it in place. Fails with the system's reason
    // when a step fails (or with the earlier failure's reason when there is no written file);
    // see rename_into_place for what is left then.
    Result commit();

    // For callers that make many files durable with one filesystem flush (CommitBatch):
    // close_written() closes the written temporary file without flushing it; once its data
    // is known to be on disk, rename_into_place() renames it over the real file. A real file
    // with more than one link keeps its links: the temporary becomes the file's in-place copy
    // (in_place_copy_name, locked, its name made durable), the data is written into the file
    // in place and flushed, and the copy removed; should that fail, the copy (with the whole
    // new content) is kept and the failure's reason names it. Both fail as commit() does.
    Result close_written();
    Result rename_into_place();

    // The file that is replaced (symbolic links followed) and, once written, its temporary
    // (the in-place copy, once a write in place has named it).
    const std::string& target() const { return target_; }
    std::string temporary() const { return copy_.empty() ? std::string(temp_.name()) : copy_; }

    // Whether write() found the real file, and then its device and inode number as write()
    // found them.
    bool identified() const { return identified_; }
    dev_t device() const { return device_; }
    ino_t inode() const { return inode_; }

    // What write() could not carry over without failing (one text per attribute).
    const std::vector<std::string>& warnings() const { return warnings_; }

  private:
    // A failure for errno at `step`, remembered for the steps that cannot go on after it.
    Result fail(const char* step);
    // A failure for `cause`, remembered as above.
    Result fail(Cause cause);
    // The failure of a step that finds no written file: the earlier reason, or EBADF's.
    Result not_written() const;
    Result write_in_place();
    // Whether the real file is no longer as expect() asked (false when nothing was asked).
    bool changed_since_read() const;

    std::string path_;
    std::string target_;
    PendingFile temp_;
    int fd_ = -1;
    bool committed_ = false;
    bool in_place_ = false; // the real file has other links: written in place
    bool identified_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::optional<FileStamp> expected_;
    std::string copy_;             // the in-place copy's name, once it has it
    std::string data_;             // kept for the write in place only
    std::optional<Cause> failure_; // the failure the later steps report
    std::vector<std::string> warnings_;
};

} // namespace pellux
