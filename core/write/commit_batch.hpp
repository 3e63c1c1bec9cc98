// Replacing many files, each whole, with one flush to disk for a batch of them.
#pragma once

#include "core/write/atomic_file.hpp"

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace pellux {

// Written temporary files wait here until their data is on disk, and only then is each
// renamed over its real file, in the order added. A flush to disk per file costs a journal
// commit each (milliseconds on common disks, most of an update run over a CSDB); one
// filesystem flush (syncfs) per batch costs about as much as one of them. Every real file
// therefore still goes from its old bytes to its new ones with nothing in between, even
// across a crash; only the moment of the rename moves, up to `limit` files later.
class CommitBatch {
  public:
    // A file that could not be committed, under the name the caller gave.
    using Failure = pellux::Failure;

    explicit CommitBatch(size_t limit = 64);
    CommitBatch(const CommitBatch&) = delete;
    CommitBatch& operator=(const CommitBatch&) = delete;
    // Pending files that were never flushed are removed; their real files stay as they were.
    ~CommitBatch();

    // Takes a file whose data has been written (AtomicFile::write succeeded), under the name
    // `path` the caller knows it by. When the batch is full it is flushed; the failures of
    // that flush are returned (none otherwise).
    std::vector<Failure> add(std::unique_ptr<AtomicFile> file, std::string path);

    // Whether `path` names (through any link) a file that a pending one will replace, so
    // that reading it now would give its old content.
    bool holds(const std::string& path) const;

    // Flushes the filesystems of all pending files to disk and renames each over its real
    // file. Returns the files that could not be committed; their real files are untouched.
    std::vector<Failure> flush();

    size_t size() const { return pending_.size(); }

  private:
    struct Pending {
        std::unique_ptr<AtomicFile> file;
        std::string path;
        dev_t device = 0;
        ino_t inode = 0;
        bool identified = false;
    };

    size_t limit_;
    std::vector<Pending> pending_;
};

} // namespace pellux
