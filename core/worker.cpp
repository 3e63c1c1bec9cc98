/*
 * Reads XML through parser contexts kept for the worker's lifetime, while libxml2's generic error
 * handler is pointed at collect. Messages pile up in messages_ across reads until take_messages
 * empties it.
 */
#include "core/worker.hpp"

#include "core/xml_io.hpp"

#include <cstdarg>
#include <cstdio>

namespace pellux {

Worker::Worker()
    : plain_(new_parser_context(false)), lines_(new_parser_context(true)),
      saved_handler_(xmlGenericError), saved_context_(xmlGenericErrorContext) {
    // libxml2 keeps the handler per thread, so this reaches only the worker's own reads.
    xmlSetGenericErrorFunc(this, collect);
}

Worker::~Worker() {
    // Handler and context go back as a pair, so libxml2 no longer holds a pointer to this worker.
    xmlSetGenericErrorFunc(saved_context_, saved_handler_);
}

XmlDoc Worker::read(const std::string& path, int options, bool true_lines) {
    xmlParserCtxt* parser = true_lines ? lines_.get() : plain_.get();
    if (parser == nullptr)
        return nullptr;
    return read_xml_in(parser, path, options);
}

std::string Worker::take_messages() {
    std::string taken;
    taken.swap(messages_);
    return taken;
}

void Worker::collect(void* self, const char* format, ...) {
    auto* worker = static_cast<Worker*>(self);
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_copy(again, args);
    char small[256];
    int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length > 0 && static_cast<size_t>(length) < sizeof small) {
        worker->messages_.append(small, static_cast<size_t>(length));
    } else if (length > 0) {
        size_t at = worker->messages_.size();
        // A 300-character message overflows the 256-byte buffer: the string grows by 301 for the
        // terminating null, then drops that one byte.
        worker->messages_.resize(at + static_cast<size_t>(length) + 1);
        std::vsnprintf(worker->messages_.data() + at, static_cast<size_t>(length) + 1, format,
                       again);
        worker->messages_.resize(at + static_cast<size_t>(length));
    }
    va_end(again);
}

} // namespace pellux
