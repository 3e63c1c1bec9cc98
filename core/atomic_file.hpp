// Replacing a file whole: the new content goes to a temporary file beside the real one,
// which is renamed over it only once it is complete and on disk.
#pragma once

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
    // its owner) and writes `data` to it. Returns false, with error() set, on any failure.
    bool write(const std::string& data);

    // Flushes the temporary file to disk and renames it over the real file. Returns false,
    // with error() set, when a step fails; the real file is then untouched.
    bool commit();

    // For callers that make many files durable with one filesystem flush (CommitBatch):
    // close_written() closes the written temporary file without flushing it; once its data
    // is known to be on disk, rename_into_place() renames it over the real file. Both
    // return false with error() set on failure.
    bool close_written();
    bool rename_into_place();

    // The file that is replaced (symbolic links followed) and, once written, its temporary.
    const std::string& target() const { return target_; }
    const std::string& temporary() const { return temp_; }

    // The system's reason for the last failure.
    const std::string& error() const { return error_; }

  private:
    bool fail();

    std::string path_;
    std::string target_;
    std::string temp_;
    int fd_ = -1;
    bool committed_ = false;
    std::string error_;
};

} // namespace pellux
