#include "core/run/worker.hpp"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace pellux {

Worker::Worker()
    : parser_(new_parser_context()), messages_(open_memstream(&buffer_, &size_)),
      saved_handler_(xmlGenericError), saved_context_(xmlGenericErrorContext) {
    // A parser context cannot be made only when memory runs out.
    if (!parser_)
        throw std::bad_alloc();
    // libxml2 keeps the handler per thread, so this reaches only the worker's own reads.
    // A null handler installs libxml2's default, which writes to the context's stream.
    if (messages_ != nullptr)
        xmlSetGenericErrorFunc(messages_, nullptr);
}

Worker::~Worker() {
    xmlSetGenericErrorFunc(saved_context_, saved_handler_);
    if (messages_ != nullptr)
        std::fclose(messages_);
    std::free(buffer_);
}

ReadDocument Worker::read(const std::string& path, ReadOptions options) {
    options.parser |= WORKER_READ_OPTIONS;
    options.context = parser_.get();
    return read_xml(path, options);
}

Expected<StreamOutcome> Worker::stream(const std::string& path, ReadOptions options,
                                       StreamReading& reading, ElementLines* lines,
                                       StreamedFile* file) {
    long mark = messages_ != nullptr && std::fflush(messages_) == 0 ? std::ftell(messages_) : -1;
    options.parser |= WORKER_READ_OPTIONS;
    options.context = parser_.get();
    Expected<StreamOutcome> outcome = stream_xml_in(path, options, lines, reading, file);
    // The stream's size follows its position at each flush.
    if (outcome && *outcome == StreamOutcome::USE_TREE && mark >= 0 &&
        std::fseek(messages_, mark, SEEK_SET) == 0)
        std::fflush(messages_);
    return outcome;
}

std::string Worker::take_messages() {
    if (messages_ == nullptr || std::fflush(messages_) != 0 || size_ == 0)
        return {};
    std::string taken(buffer_, size_);
    // Writing starts again at the beginning; the size follows the position at each flush.
    std::rewind(messages_);
    std::fflush(messages_);
    return taken;
}

} // namespace pellux
