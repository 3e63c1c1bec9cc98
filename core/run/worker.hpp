// What one worker of a run owns: its libxml2 parser context (with its own dictionary, so
// workers never meet on libxml2's shared one, and documents that keep none) and the messages
// libxml2 gives while it reads an object.
#pragma once

#include "core/xml/stream_reader.hpp"
#include "core/xml/xml_handles.hpp"
#include "core/xml/xml_io.hpp"

#include <cstdio>
#include <string>

namespace pellux {

// What every worker's read adds to the options it is given. With its own dictionary, a
// document still takes libxml2's one process-wide lock twice (xmlDictReference when the
// parse starts, xmlDictFree when the document is freed, to count the dictionary's users):
// with many workers on small files, that lock was where they spent their time. Without one
// (XML_PARSE_NODICT), names are allocated per node, which costs a single thread little, and
// workers share nothing. Nothing may take a name for a dictionary's: names are compared by
// their text.
inline constexpr int WORKER_READ_OPTIONS = XML_PARSE_NODICT;

class Worker {
  public:
    // Sends libxml2's messages of the calling thread to this worker until it is destroyed,
    // when the thread's former handler returns. A worker is used on the thread that made it.
    Worker();
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // As read_xml, through this worker's parser context, with WORKER_READ_OPTIONS added to
    // the parser options. The caller owns what it returns; the document may be used on any
    // thread but must be freed before the worker.
    ReadDocument read(const std::string& path, ReadOptions options);

    // As stream_xml_in (core/xml/stream_reader.hpp), through this worker's parser context,
    // with WORKER_READ_OPTIONS. When the outcome is USE_TREE, the messages of this read are
    // dropped, so that those of the tree reading that follows are the object's only ones.
    Expected<StreamOutcome> stream(const std::string& path, ReadOptions options,
                                   StreamReading& reading, ElementLines* lines = nullptr,
                                   StreamedFile* file = nullptr);

    // The messages libxml2 gave since the last call, as it would have printed them on
    // standard error; the worker forgets them.
    std::string take_messages();

  private:
    XmlParserCtxt parser_;
    // libxml2's own handler formats its messages only when it is the one installed, so it
    // stays, writing into this memory stream instead of standard error.
    char* buffer_ = nullptr;
    size_t size_ = 0;
    std::FILE* messages_ = nullptr;
    xmlGenericErrorFunc saved_handler_;
    void* saved_context_;
};

} // namespace pellux
