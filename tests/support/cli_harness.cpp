/*
 * Starts a tool as a child process, feeds its input, collects both output streams and the status,
 * and compares them with what a test expects. A test fills a TempDir and gives its path to run()
 * as working directory, directly or through expect_run(), which prints describe() on a mismatch.
 * When root runs a command as nobody, the child switches user and the program may come from the
 * shared RunnableCopies folder. The TempDir must be given over with hand_to_runner() before that,
 * since mkdtemp opens it to its owner alone. BoundsWatch is consulted in both waiting loops of
 * run().
 */
#include "tests/support/cli_harness.hpp"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace pellux::test {

std::vector<std::string> sample_csdbs() {
    const std::string root = PELLUX_CORPUS_DIR;
    std::vector<std::string> folders;
    std::error_code ec;
    // An empty root is swapped for a path meant not to exist, so opening it sets ec and the loop
    // is skipped: no corpus gives an empty list, not an exception.
    for (auto it = fs::directory_iterator(root.empty() ? "/nonexistent" : root, ec);
         !ec && it != fs::directory_iterator(); it.increment(ec))
        if (it->is_directory())
            folders.push_back(it->path());
    // Directory iteration has no defined order; sorting keeps runs and their messages comparable
    // between machines.
    std::sort(folders.begin(), folders.end());
    if (folders.empty()) {
        std::string missing = "no sample CSDBs" + (root.empty() ? "" : " in " + root);
        if (std::getenv("CI") != nullptr)
            ADD_FAILURE() << missing << " (CI is set)";
        else
            std::printf("note: %s; the example CSDB only\n", missing.c_str());
    }
    return folders;
}

std::vector<std::string> sample_objects() {
    std::vector<std::string> folders = sample_csdbs();
    // The example CSDB goes in front of the sorted samples, so there is a folder to read even when
    // the corpus is empty.
    folders.insert(folders.begin(), PELLUX_EXAMPLES_DIR);
    std::vector<std::string> objects;
    for (const std::string& folder : folders) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.is_regular_file() && entry.path().extension() == ".XML")
                names.push_back(entry.path());
        }
        // Sorted per folder, not over the whole list, so the objects of one folder stay together.
        std::sort(names.begin(), names.end());
        objects.insert(objects.end(), names.begin(), names.end());
    }
    return objects;
}

// A file that cannot be opened gives an empty string, the same as an empty file; a caller that
// must tell them apart checks first, as TempDir::read does.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& content) {
    fs::path p(path);
    if (p.has_parent_path())
        fs::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

namespace {

// The user `nobody` when the tests run as root; null otherwise or when there is none.
const passwd* nobody_when_root() {
    if (geteuid() != 0)
        return nullptr;
    // The record is in static storage of the C library: it is not to be freed, and a later
    // getpwnam may overwrite it.
    return getpwnam("nobody");
}

std::string temp_base() {
    const char* base = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as not set.
    return base != nullptr && *base != '\0' ? base : "/tmp";
}

} // namespace

TempDir::TempDir() {
    std::string pattern = temp_base() + "/pellux-test-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable buffer ending in a null byte.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr)
        throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    path_ = name.data();
}

// The file system calls report through ec instead of throwing, because an exception leaving a
// destructor would end the test program.
TempDir::~TempDir() {
    std::error_code ec;
    // Give back write permission first, so tests that made read-only folders clean up too.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Links are left out because fs::permissions follows them and would change a folder
        // outside this one. The folder gets its permissions while the iterator stands on it,
        // before the next increment goes into it.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& content) const {
    write_file(*this / name, content);
}

std::string TempDir::read(const std::string& name) const {
    // The expectation does not stop the test: a missing file is recorded as a failure and the
    // caller goes on with an empty string.
    std::string p = *this / name;
    EXPECT_TRUE(fs::exists(p)) << "missing file " << p;
    return read_file(p);
}

void TempDir::copy_from(const std::string& from, const std::string& to) const {
    fs::path dest = to.empty() ? fs::path(path_) : fs::path(*this / to);
    fs::create_directories(dest);
    for (const auto& entry : fs::directory_iterator(from)) {
        if (entry.is_regular_file())
            fs::copy_file(entry.path(), dest / entry.path().filename(),
                          fs::copy_options::overwrite_existing);
    }
}

std::vector<std::string> TempDir::list_xml(const std::string& sub) const {
    std::vector<std::string> found;
    for (const std::string& name : list(sub)) {
        // The length test keeps compare() within the name and leaves out a file called just
        // ".XML": "A.XML" has 5 characters and passes, ".XML" has 4 and does not.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".XML") == 0)
            found.push_back(name);
    }
    return found;
}

namespace {

// Whether others may pass through every folder above `path` (and `path` itself).
bool reachable_by_others(const std::string& path) {
    std::error_code ec;
    // Goes upwards from the path itself: for /tmp/x/tool it looks at the tool, /tmp/x, /tmp and /.
    // One level without the execute bit for others, or one that stat cannot read, settles the
    // answer as false.
    for (fs::path p = fs::absolute(path, ec); !p.empty(); p = p.parent_path()) {
        struct stat st;
        if (stat(p.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0)
            return false;
        // The root is its own parent, so without this stop the walk would never end.
        if (p == p.parent_path())
            break;
    }
    return true;
}

} // namespace

namespace {

// Copies of programs that sit where `nobody` cannot reach them (a build tree in a private
// folder, as in a fresh clone made with mktemp -d), in one folder that others may enter,
// removed when the test program ends.
class RunnableCopies {
  public:
    ~RunnableCopies() {
        if (!folder_.empty()) {
            std::error_code ec;
            fs::remove_all(folder_, ec);
        }
    }

    // `binary` itself when others can run it; otherwise a copy they can run, or "" when
    // none can be made.
    std::string runnable(const std::string& binary) {
        if (reachable_by_others(binary))
            return binary;
        // A program is copied once and later calls get the same copy.
        if (auto it = copies_.find(binary); it != copies_.end())
            return it->second;
        if (folder_.empty()) {
            std::string pattern = temp_base() + "/pellux-test-bin-XXXXXX";
            std::vector<char> name(pattern.begin(), pattern.end());
            name.push_back('\0');
            if (mkdtemp(name.data()) == nullptr)
                return "";
            folder_ = name.data();
            // mkdtemp creates the folder with mode 0700, which would keep nobody out of it.
            chmod(folder_.c_str(), 0755);
        }
        std::error_code ec;
        // Each copy gets a numbered folder, so the program keeps its file name and two programs of
        // the same name do not collide: the first goes to 0/tool, the second to 1/tool.
        fs::path copy =
            fs::path(folder_) / std::to_string(copies_.size()) / fs::path(binary).filename();
        fs::create_directories(copy.parent_path(), ec);
        chmod(copy.parent_path().c_str(), 0755);
        if (ec || !fs::copy_file(binary, copy, fs::copy_options::overwrite_existing, ec) || ec)
            return "";
        chmod(copy.c_str(), 0755);
        // Only a copy that succeeded is remembered; after a failure the next call tries again.
        return copies_[binary] = copy.string();
    }

  private:
    std::string folder_;
    std::map<std::string, std::string> copies_;
};

// One instance serves unprivileged_skip_reason() and run(), so a copy made for the check is the
// one that is run. It is built on first use and its folder goes when the static is destroyed at
// exit.
RunnableCopies& runnable_copies() {
    static RunnableCopies copies;
    return copies;
}

} // namespace

std::string unprivileged_skip_reason(const std::string& binary) {
    if (geteuid() != 0)
        return "";
    if (getpwnam("nobody") == nullptr)
        return "the tests run as root and there is no user nobody to run unprivileged commands";
    if (!reachable_by_others(temp_base()))
        return "user nobody cannot reach the temporary folder " + temp_base();
    if (runnable_copies().runnable(binary).empty())
        return "user nobody cannot run " + binary + " and no copy of it could be made";
    return "";
}

void TempDir::hand_to_runner() const {
    const passwd* nobody = nobody_when_root();
    if (nobody == nullptr)
        return;
    auto give = [&](const std::string& path) {
        // lchown changes a link itself, not the file it points to, which may lie outside the
        // directory.
        if (lchown(path.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
            ADD_FAILURE() << "could not give " << path << " to nobody: " << std::strerror(errno);
    };
    std::error_code ec;
    give(path_);
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        give(it->path());
}

// Uses the throwing iterator: a folder that is missing or cannot be read raises an exception
// instead of giving an empty list.
std::vector<std::string> TempDir::list(const std::string& sub) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(sub.empty() ? path_ : *this / sub))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// Makes one shell word of any text. Nothing is special inside single quotes but the quote itself,
// so that one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

} // namespace

namespace {

// The time and memory bounds of one command's run: check() kills the command once it has
// passed one and notes which.
class BoundsWatch {
  public:
    // The clock starts here, so the object is made right after the fork. `command` and `limit` are
    // held by reference and must outlive it. With a time limit of 0 the deadline is already past,
    // which is why check() tests the limit first.
    BoundsWatch(const Command& command, pid_t pid, std::string& limit)
        : command_(command), pid_(pid), limit_(limit),
          deadline_(std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(command.time_limit_seconds))) {}

    // Once a bound has been noted this turns false, so the command is killed only once and the
    // first bound stays the one reported.
    bool active() const {
        return limit_.empty() && (command_.time_limit_seconds > 0 || command_.memory_limit_kib > 0);
    }

    // How long a wait may last before the bounds are checked again (-1: for ever).
    int poll_timeout_ms() const { return active() ? 20 : -1; }

    void check() {
        if (!active())
            return;
        if (command_.time_limit_seconds > 0 && std::chrono::steady_clock::now() >= deadline_)
            kill_for("time limit of " + std::to_string(command_.time_limit_seconds) + " s");
        else if (command_.memory_limit_kib > 0 && resident_kib() > command_.memory_limit_kib)
            kill_for("memory limit of " + std::to_string(command_.memory_limit_kib) + " KiB");
    }

  private:
    // The command's resident memory now (0 once it has ended).
    long resident_kib() const {
        // The first two fields are the total and the resident size in pages. With pages of 4096
        // bytes, 2560 resident pages give 2560 * 4 = 10240 KiB.
        std::ifstream statm("/proc/" + std::to_string(pid_) + "/statm");
        long size = 0, resident = 0;
        if (!(statm >> size >> resident))
            return 0;
        return resident * (sysconf(_SC_PAGESIZE) / 1024);
    }

    void kill_for(const std::string& bound) {
        limit_ = bound;
        // The pid still belongs to the command: run() calls check() only while waitpid has not yet
        // collected the child.
        kill(pid_, SIGKILL);
    }

    const Command& command_;
    pid_t pid_;
    std::string& limit_;
    std::chrono::steady_clock::time_point deadline_;
};

} // namespace

// The child connects its descriptors, drops privileges, changes folder and execs; the parent
// serves all pipes from one poll loop, so neither side can block for ever on a full pipe the other
// is not reading. Failures in the child before the exec show only as status 125 (user switch), 126
// (working directory) or 127 (exec).
Run run(const Command& command) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
        throw std::runtime_error("pipe failed");
    int gone_pipe[2] = {-1, -1};
    if ((command.output == Output::BROKEN_PIPE || command.output == Output::BROKEN_PIPE_IGNORED) &&
        pipe(gone_pipe) != 0)
        throw std::runtime_error("pipe failed");
    if (gone_pipe[0] >= 0)
        close(gone_pipe[0]); // the reader is gone before the command starts
    const passwd* nobody = command.as_nobody ? nobody_when_root() : nullptr;
    // Resolved before the fork: the child only execs.
    std::string binary = command.binary;
    if (nobody != nullptr) {
        std::string copy = runnable_copies().runnable(binary);
        if (!copy.empty())
            binary = copy;
    }
    // A command that ends without reading all its input must not end the test by SIGPIPE
    // when its input is written: the write fails instead, for the time of the run.
    struct sigaction ignore {
    }, saved_pipe{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &saved_pipe);
    pid_t pid = fork();
    if (pid < 0) {
        sigaction(SIGPIPE, &saved_pipe, nullptr);
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        // The command starts with no signal blocked and SIGPIPE at its default (but for
        // BROKEN_PIPE_IGNORED), whatever the test process was started with.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // An ignored signal stays ignored across exec, and the parent has just set SIGPIPE to be
        // ignored, so the default has to be put back here.
        signal(SIGPIPE, command.output == Output::BROKEN_PIPE_IGNORED ? SIG_IGN : SIG_DFL);
        dup2(in_pipe[0], 0);
        dup2(err_pipe[1], 2);
        switch (command.output) {
        case Output::CAPTURED:
            dup2(out_pipe[1], 1);
            break;
        case Output::FULL: {
            int full = open("/dev/full", O_WRONLY);
            dup2(full, 1);
            close(full);
            break;
        }
        case Output::CLOSED:
            close(1);
            break;
        case Output::BROKEN_PIPE:
        case Output::BROKEN_PIPE_IGNORED:
            dup2(gone_pipe[1], 1);
            close(gone_pipe[1]);
            break;
        }
        // The child must drop its copy of the input's write end above all: holding it, the command
        // would never see the end of its own input.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            close(fd);
        // The order matters: after setuid the process no longer has the right to change its
        // groups.
        if (nobody != nullptr && (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
                                  setuid(nobody->pw_uid) != 0))
            _exit(125);
        // Done after the user switch, so nobody itself must be able to enter the folder.
        if (!command.cwd.empty() && chdir(command.cwd.c_str()) != 0)
            _exit(126);
        std::vector<std::string> argv_strings;
        if (!command.shell_prefix.empty()) {
            // With exec the shell is replaced by the tool, so the pid, the status and the signals
            // seen by the parent are the tool's own. A prefix "ulimit -f 1;" and the argument "a
            // b" give: ulimit -f 1; exec '/path/tool' 'a b'.
            std::string script = command.shell_prefix + " exec " + quote(binary);
            for (const auto& a : command.args)
                script += " " + quote(a);
            argv_strings = {"/bin/sh", "-c", script};
        } else {
            argv_strings.push_back(binary);
            argv_strings.insert(argv_strings.end(), command.args.begin(), command.args.end());
        }
        // These pointers lead into argv_strings, which must not change from here to the exec.
        std::vector<char*> argv;
        for (auto& a : argv_strings)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // _exit skips the destructors of statics; a normal exit in the child would remove the
        // RunnableCopies folder the parent still uses.
        _exit(127);
    }
    // While the parent held these write ends, reading the output would never reach its end and the
    // loop below would not finish.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (gone_pipe[1] >= 0)
        close(gone_pipe[1]);

    Run result;
    size_t written = 0;
    int in_fd = in_pipe[1];
    if (command.input.empty()) {
        close(in_fd);
        in_fd = -1;
    } else {
        // A blocking write of a long input could wait on a command that is itself waiting for its
        // output to be read.
        fcntl(in_fd, F_SETFL, O_NONBLOCK);
    }
    bool out_open = true, err_open = true;
    char buffer[65536];
    BoundsWatch bounds(command, pid, result.limit);
    while (out_open || err_open) {
        pollfd fds[3];
        int n = 0;
        int out_index = -1, err_index = -1, in_index = -1;
        if (out_open) {
            fds[n] = {out_pipe[0], POLLIN, 0};
            out_index = n++;
        }
        if (err_open) {
            fds[n] = {err_pipe[0], POLLIN, 0};
            err_index = n++;
        }
        if (in_fd >= 0) {
            fds[n] = {in_fd, POLLOUT, 0};
            in_index = n++;
        }
        int ready = poll(fds, static_cast<nfds_t>(n), bounds.poll_timeout_ms());
        bounds.check();
        if (ready <= 0) {
            if (ready == 0 || errno == EINTR)
                continue;
            break;
        }
        // Any event counts, a hang-up included: read then returns the bytes still there, and 0
        // once the pipe is empty, which closes the stream for the loop.
        auto drain = [&](int index, int fd, std::string& into, bool& open) {
            if (index < 0 || fds[index].revents == 0)
                return;
            ssize_t got = read(fd, buffer, sizeof buffer);
            if (got > 0)
                into.append(buffer, static_cast<size_t>(got));
            else
                open = false;
        };
        drain(out_index, out_pipe[0], result.out, out_open);
        drain(err_index, err_pipe[0], result.err, err_open);
        if (in_index >= 0 && fds[in_index].revents != 0) {
            // A pipe may take only part: if 65536 of 100000 bytes are accepted, the next round
            // sends the remaining 34464 from that offset. A failed write, as when the command has
            // closed its input, ends the feeding without failing the run.
            ssize_t put =
                write(in_fd, command.input.data() + written, command.input.size() - written);
            if (put > 0)
                written += static_cast<size_t>(put);
            if (put < 0 || written == command.input.size()) {
                close(in_fd);
                in_fd = -1;
            }
        }
    }
    if (in_fd >= 0)
        close(in_fd);
    close(out_pipe[0]);
    close(err_pipe[0]);
    int wstatus = 0;
    // A command that closed its streams may still run: it is held to its bounds until it ends.
    while (waitpid(pid, &wstatus, bounds.active() ? WNOHANG : 0) == 0) {
        // Polling no descriptors is just a sleep of 20 ms. It is reached only with active bounds,
        // since otherwise waitpid blocks; after a kill the next waitpid blocks until the child is
        // collected.
        poll(nullptr, 0, bounds.poll_timeout_ms());
        bounds.check();
    }
    sigaction(SIGPIPE, &saved_pipe, nullptr);
    if (WIFEXITED(wstatus))
        result.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus))
        result.status = 128 + WTERMSIG(wstatus);
    return result;
}

// The command is written as a shell line that can be pasted. It names the original binary, not the
// copy that nobody may have run.
std::string describe(const Command& command, const Run& result, const std::string& dir) {
    std::ostringstream s;
    s << "command: (cd " << quote(command.cwd) << " && ";
    if (command.as_nobody && nobody_when_root() != nullptr)
        s << "runuser -u nobody -- ";
    if (!command.shell_prefix.empty())
        s << command.shell_prefix << " ";
    s << quote(command.binary);
    for (const auto& a : command.args)
        s << " " << quote(a);
    s << ")\n";
    if (!command.input.empty())
        s << "stdin:\n" << command.input << "\n";
    if (!dir.empty()) {
        s << "files in " << dir << ":\n";
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(dir, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            s << "  " << fs::relative(it->path(), dir, ec).string() << "\n";
    }
    if (!result.limit.empty())
        s << "killed at its " << result.limit << "\n";
    s << "status: " << result.status << "\n--- stdout ---\n"
      << result.out << "--- stderr ---\n"
      << result.err << "---\n";
    return s.str();
}

void expect_run(const TempDir& dir, const std::string& binary, const std::vector<std::string>& args,
                const std::string& out, const std::string& err, int status,
                const std::string& input) {
    expect_run(Command{binary, args, dir.path(), input, ""}, out, err, status);
}

void expect_run(const Command& command, const std::string& out, const std::string& err,
                int status) {
    // The three checks do not stop at the first failure, so one run reports each difference. The
    // description is built only when a check fails.
    Run result = run(command);
    EXPECT_EQ(result.out, out) << describe(command, result, command.cwd);
    EXPECT_EQ(result.err, err) << describe(command, result, command.cwd);
    EXPECT_EQ(result.status, status) << describe(command, result, command.cwd);
}

} // namespace pellux::test
