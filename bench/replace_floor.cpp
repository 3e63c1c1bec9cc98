// pellux-bench-replace: the replace-only floor of the benchmark for runs that write. Copies
// each named file to a temporary file beside it and renames the copy over it, durable as the
// checker's write-back is (one syncfs per batch of 64 before their renames); what writing
// back costs beyond this is the checker's own work.
//
// Usage: pellux-bench-replace <file>...
//        pellux-bench-replace -l <list>   (the files named in <list>, one a line)
#include "bench/file_list.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool copy_beside(const std::string& path, std::string& temporary) {
    int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    temporary = path + ".bench-tmp";
    int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = out >= 0;
    char block[65536];
    ssize_t got;
    while (ok && (got = read(in, block, sizeof block)) > 0)
        ok = write(out, block, static_cast<size_t>(got)) == got;
    close(in);
    if (out >= 0)
        ok = close(out) == 0 && ok;
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    const size_t batch = 64;
    std::vector<std::pair<std::string, std::string>> pending;
    int failed = 0;
    auto flush = [&] {
        if (pending.empty())
            return;
        int fd = open(pending.front().first.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            syncfs(fd);
            close(fd);
        }
        for (const auto& [path, temporary] : pending)
            failed += std::rename(temporary.c_str(), path.c_str()) != 0;
        pending.clear();
    };
    std::vector<std::string> files;
    if (!pellux::bench::files_of(argc, argv, 1, files)) {
        std::fprintf(stderr, "pellux-bench-replace: cannot read %s\n", argv[2]);
        return 2;
    }
    for (const std::string& file : files) {
        std::string temporary;
        if (!copy_beside(file, temporary)) {
            ++failed;
            continue;
        }
        pending.emplace_back(file, temporary);
        if (pending.size() == batch)
            flush();
    }
    flush();
    return failed == 0 ? 0 : 1;
}
