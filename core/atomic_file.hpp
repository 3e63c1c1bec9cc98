// Replacing a file whole: the new content goes to a temporary file beside the real one,
// which is renamed over it only once it is complete and on disk.
#pragma once

#include "core/result.hpp"

#include <string>

namespace pellux {

class AtomicFile {
  public:
    // Prepares to replace `path`. A symbolic link is followed to its final target, which is
    // the file replaced (the link itself stays). Nothing is created until write().
    explicit AtomicFile(std::string path);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    // Removes the temporary file unless commit() succeeded.
    ~AtomicFile();

    // Creates the temporary file (with the original's permission bits and, where allowed,
    // its owner) and writes `data` to it. Fails with the system's reason at any step.
    Result write(const std::string& data);

    // Flushes the temporary file to disk and renames it over the real file. Fails with the
    // system's reason when a step fails (or with the earlier failure's reason when there is
    // no written file); the real file is then untouched.
    Result commit();

    // For callers that make many files durable with one filesystem flush (CommitBatch):
    // close_written() closes the written temporary file without flushing it; once its data
    // is known to be on disk, rename_into_place() renames it over the real file. Both fail
    // as commit() does.
    Result close_written();
    Result rename_into_place();

    // The file that is replaced (symbolic links followed) and, once written, its temporary.
    const std::string& target() const { return target_; }
    const std::string& temporary() const { return temp_; }

  private:
    // A failure for errno, remembered for the steps that cannot go on after it.
    Result fail();
    // The failure of a step that finds no written file: the earlier reason, or EBADF's.
    Result not_written() const;

    std::string path_;
    std::string target_;
    std::string temp_;
    int fd_ = -1;
    bool committed_ = false;
    std::string last_reason_;
};

} // namespace pellux
