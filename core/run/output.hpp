// The run's standard output and standard error: written in large blocks, each message in one
// write, and in the order the tool produced them where both streams reach the same place.
#pragma once

#include "core/base/result.hpp"

#include <string>
#include <string_view>

namespace pellux {

// The two standard streams of a run. Only the thread that commits results (the calling
// thread of the tool's main) may use them.
class StandardStreams {
  public:
    // The process's one instance.
    static StandardStreams& get();

    // Looks at file descriptors 1 and 2 afresh. When both reach the same file or pipe (same
    // device and inode) or both are terminals, the two streams reach the reader in the order
    // a C stdio standard output (buffered in blocks of the file's preferred size, by line on
    // a terminal) and an unbuffered standard error would give them. Tools call it once
    // before they write anything; until then the streams count as apart.
    void begin();

    // Appends `text` (a whole message or line) to standard output. On a terminal its control
    // characters but line feeds and tabs are escaped (core/base/control_chars.hpp), so that no
    // name or code read from a file drives the terminal.
    void out(std::string_view text);
    // Appends one message to standard error, written in one piece, escaped as out() escapes
    // on a terminal. Like an unbuffered standard error, it does not wait for what standard
    // output holds: call order_streams first where the message must follow it.
    void err(std::string_view text);

    // Whether standard output, standard error is a terminal (as begin() found).
    bool out_terminal() const { return out_terminal_; }
    bool err_terminal() const { return err_terminal_; }
    // Lets control characters reach a terminal as they are (the object lister's -p).
    void keep_control_chars() { keep_control_chars_ = true; }
    bool keeps_control_chars() const { return keep_control_chars_; }
    // Where both streams reach one place, writes what standard output holds now, as
    // fflush(stdout) does; apart, the streams keep their blocks.
    void order_streams();

    // Writes everything held. After a write to standard output fails nothing more is written
    // to it; the failure is kept for take_output_result().
    void flush();
    // The outcome of the writes to standard output since begin() or the last call: the first
    // failure's reason, which is then forgotten, so that later writes are tried again.
    Result take_output_result();

  private:
    void write_out();
    void write_full_blocks();
    void write_err();

    bool merged_ = false;
    bool out_terminal_ = false;
    bool err_terminal_ = false;
    bool keep_control_chars_ = false;
    size_t block_ = 4096; // the block of a merged standard output
    std::string out_;
    std::string err_;
    Result output_; // the first failed write to standard output
};

// Shorthands for StandardStreams::get().out / err.
void print_out(std::string_view text);
void print_err(std::string_view text);

// A name or code as a line of standard output, standard error shows it: with every control
// character escaped, line feeds too, where the stream is a terminal; as it is elsewhere.
std::string shown_on_out(std::string_view name);
std::string shown_on_err(std::string_view name);
// A line of tab-separated cells (with its line end) as standard output shows it: on a
// terminal, line feeds inside the cells written as "\n" (unless control characters are
// kept), so that the line stays one row.
std::string shown_row_on_out(std::string_view row);

} // namespace pellux
