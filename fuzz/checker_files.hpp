// The checker targets' objects as files, so that the checker reads, registers, checks and
// writes them through the entry points the program runs (read_source and register_record,
// check_recorded, read_target and commit_target, the driver's run_checker). The files live in
// a folder of the process's own, on tmpfs where there is one (each write-back flushes its
// file system), removed when the process ends.
#pragma once

#include "core/run/worker.hpp"
#include "fuzz/fuzz_support.hpp"
#include "linkaudit/checker.hpp"
#include "linkaudit/reporter.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace pellux::fuzz {

class CheckerFolder {
  public:
    CheckerFolder() {
        std::string pattern = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                              std::string("/pellux-fuzz-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path_ = pattern + "/";
    }
    ~CheckerFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    CheckerFolder(const CheckerFolder&) = delete;
    CheckerFolder& operator=(const CheckerFolder&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

inline const std::string& checker_folder() {
    static const CheckerFolder folder;
    return folder.path();
}

// Writes `bytes` to the file `path` whole; stops the process when it cannot.
inline void write_object(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush())
        std::abort();
}

// The bytes of the file `path` (empty when it cannot be read).
inline std::string read_object(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The input's objects written afresh: the source, the target, and the -m object (the
// source's bytes when the input has no third piece).
struct CheckerFiles {
    std::string source = checker_folder() + "DMC-SOURCE.XML";
    std::string target = checker_folder() + "DMC-TARGET.XML";
    std::string recode = checker_folder() + "DMC-RECODE.XML";

    explicit CheckerFiles(const CheckerInput& in) {
        write_object(source, in.source);
        write_object(target, in.target);
        write_object(recode, in.has_recode ? in.recode : in.source);
    }
};

// One object of the source phase, as the driver reads (on a worker), reports and registers it
// (on the committer); returns what the worker recorded of its references for the target
// phase.
inline std::optional<linkaudit::RecordedReferences>
register_object(linkaudit::Checker& checker, linkaudit::Reporter& reporter, Worker& worker,
                const std::string& path, bool recoded = false, bool record_references = false) {
    linkaudit::SourceRecord record = checker.read_source(worker, path, recoded, record_references);
    reporter.source(record, path);
    checker.register_record(record, path);
    return std::move(record.references);
}

} // namespace pellux::fuzz
