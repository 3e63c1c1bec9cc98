// What one worker of a run owns: its libxml2 parser contexts (each with its own dictionary,
// so workers never meet on libxml2's shared one) and the messages libxml2 gives while it
// reads an object.
#pragma once

#include "core/xml_handles.hpp"

#include <cstdio>
#include <string>

namespace pellux {

class Worker {
  public:
    // Sends libxml2's messages of the calling thread to this worker until it is destroyed,
    // when the thread's former handler returns. A worker is used on the thread that made it.
    Worker();
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // As read_xml (with `true_lines`, read_xml_with_lines), through this worker's parser
    // context. Returns null when the file cannot be read or parsed; the caller owns the
    // document, which may be used on any thread but must be freed before the worker.
    XmlDoc read(const std::string& path, int options, bool true_lines = false);

    // As read, keeping the bytes of the file in `bytes` as read_xml_in (with bytes) does.
    XmlDoc read(const std::string& path, int options, bool true_lines, std::string& bytes);

    // The messages libxml2 gave since the last call, as it would have printed them on
    // standard error; the worker forgets them.
    std::string take_messages();

  private:
    XmlParserCtxt plain_;
    XmlParserCtxt lines_;
    // libxml2's own handler formats its messages only when it is the one installed, so it
    // stays, writing into this memory stream instead of standard error.
    char* buffer_ = nullptr;
    size_t size_ = 0;
    std::FILE* messages_ = nullptr;
    xmlGenericErrorFunc saved_handler_;
    void* saved_context_;
};

} // namespace pellux
