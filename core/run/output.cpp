#include "core/run/output.hpp"

#include "core/base/control_chars.hpp"
#include "core/base/file_system.hpp"
#include "core/run/progress.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pellux {
namespace {

// Large enough that a run's output costs few system calls, small enough not to matter.
constexpr size_t block_size = 1 << 16;

} // namespace

StandardStreams& StandardStreams::get() {
    static StandardStreams streams;
    return streams;
}

void StandardStreams::begin() {
    out_.clear();
    err_.clear();
    output_ = {};
    keep_control_chars_ = false;
    struct stat out_st;
    struct stat err_st;
    bool same_file = fstat(1, &out_st) == 0 && fstat(2, &err_st) == 0 &&
                     out_st.st_dev == err_st.st_dev && out_st.st_ino == err_st.st_ino;
    out_terminal_ = isatty(1) != 0;
    err_terminal_ = isatty(2) != 0;
    merged_ = same_file || (out_terminal_ && err_terminal_);
    // The buffer glibc gives a stream: the file's preferred block when it is smaller than
    // BUFSIZ, else BUFSIZ.
    block_ = BUFSIZ;
    if (fstat(1, &out_st) == 0 && out_st.st_blksize > 0 &&
        static_cast<size_t>(out_st.st_blksize) < block_)
        block_ = static_cast<size_t>(out_st.st_blksize);
}

void StandardStreams::out(std::string_view text) {
    if (out_terminal_ && !keep_control_chars_)
        out_.append(escape_control_chars(text, LineEnds::KEPT));
    else
        out_.append(text);
    // A terminal shows each line as it comes, as a line-buffered stream would.
    if (out_terminal_)
        write_out();
    else if (merged_)
        write_full_blocks();
    else if (out_.size() >= block_size)
        write_out();
}

void StandardStreams::err(std::string_view text) {
    if (err_terminal_ && !keep_control_chars_)
        err_.append(escape_control_chars(text, LineEnds::KEPT));
    else
        err_.append(text);
    if (merged_ || err_.size() >= block_size)
        write_err();
}

void StandardStreams::order_streams() {
    if (merged_)
        write_out();
}

void StandardStreams::flush() {
    write_out();
    write_err();
}

Result StandardStreams::take_output_result() {
    Result taken = std::move(output_);
    output_ = {};
    return taken;
}

void StandardStreams::write_out() {
    if (out_.empty())
        return;
    // A progress line on the same terminal is erased first, so the text does not run on from
    // it (the line is redrawn later).
    if (out_terminal_)
        erase_progress();
    // After a failure nothing more is tried: the reader is gone or the disk is full.
    if (output_)
        output_ = write_all(1, out_);
    out_.clear();
}

// A full stdio buffer goes out as soon as it is full, and what follows in whole blocks right
// after it: the stream is written in runs of whole blocks, counted from its last flush.
void StandardStreams::write_full_blocks() {
    size_t whole = out_.size() - out_.size() % block_;
    if (whole == 0)
        return;
    if (output_)
        output_ = write_all(1, std::string_view(out_).substr(0, whole));
    out_.erase(0, whole);
}

void StandardStreams::write_err() {
    if (err_.empty())
        return;
    erase_progress();
    // Nowhere is left to say that standard error could not be written.
    (void)write_all(2, err_);
    err_.clear();
}

void print_out(std::string_view text) {
    StandardStreams::get().out(text);
}
void print_err(std::string_view text) {
    StandardStreams::get().err(text);
}

std::string shown_on_out(std::string_view name) {
    return StandardStreams::get().out_terminal() ? escape_control_chars(name) : std::string(name);
}
std::string shown_row_on_out(std::string_view row) {
    const StandardStreams& streams = StandardStreams::get();
    bool ends = !row.empty() && row.back() == '\n';
    std::string_view cells = ends ? row.substr(0, row.size() - 1) : row;
    if (!streams.out_terminal() || streams.keeps_control_chars() ||
        cells.find('\n') == std::string_view::npos)
        return std::string(row);
    std::string shown;
    for (char c : cells) {
        if (c == '\n')
            shown += "\\n";
        else
            shown += c;
    }
    return ends ? shown + "\n" : shown;
}

std::string shown_on_err(std::string_view name) {
    return StandardStreams::get().err_terminal() ? escape_control_chars(name) : std::string(name);
}

} // namespace pellux
