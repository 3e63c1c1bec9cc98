// Reading documents, with their element lines and, where asked, their bytes and spans.
#pragma once

#include "core/base/file_system.hpp"
#include "core/xml/element_lines.hpp"
#include "core/xml/source_offsets.hpp"
#include "core/xml/xml_handles.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pellux {

// Sets libxml2 up for reading on several threads at once (its global state and its catalogs,
// which it would otherwise set up on a thread's first use). The frame calls it once per run
// (run_with_checked_output), before any other thread exists, and xmlCleanupParser once after.
void prepare_libxml2_for_threads();

// What a read keeps of the bytes it parsed.
enum class Keep {
    NOTHING,
    // The bytes of a regular file (not standard input) that can be read whole, parsed from
    // memory, so the caller may compare them with a write; else none, and the file is parsed
    // from its descriptor.
    BYTES,
    // The bytes (standard input too) and the span of every element in them (SourceOffsets);
    // a file that cannot be read into memory whole is parsed from its descriptor and its
    // offsets marked unusable.
    SPANS,
};

// How a reader with SAX handlers of its own (the streaming reader) parses: given the context,
// its SAX table set as the read sets it, and the bytes parsed when they are parsed from memory
// (else none), it sets its handlers and runs `parse`, the read's own parse, returning its
// document (or null, to give none).
using ParseAround = std::function<XmlDoc(xmlParserCtxt* context, std::string_view memory,
                                         const std::function<XmlDoc()>& parse)>;

// How to read a document: libxml2's options (no encoding is given), the true lines of elements
// past line 65535, what to keep of the bytes, the parser context to read through (one
// that is used again, such as a worker's; null: a context of the read's own), and who runs
// the parse (null: the read itself, building the tree).
struct ReadOptions {
    int parser = 0;
    bool true_lines = false;
    Keep keep = Keep::NOTHING;
    xmlParserCtxt* context = nullptr;
    ParseAround around = nullptr;
};

// A document read, with what the read found of it besides.
struct ReadDocument {
    // Null when the file cannot be read or parsed (`outcome` says why); the caller owns it.
    XmlDoc doc;
    // Fails when there is no document, with why: the system's words for a name that is not
    // there or cannot be looked at, NOT_A_REGULAR_FILE for a name refused, else libxml2's
    // (its last error message, without the line end), "cannot be read" when it gave none.
    Result outcome;
    // With true_lines, the true lines past 65535; empty otherwise (libxml2's lines).
    ElementLines lines;
    // With Keep::BYTES, the bytes the document was parsed from, when it was read whole.
    std::string bytes;
    // With Keep::SPANS, the bytes and the spans of the elements (valid while the document lives).
    SourceOffsets offsets;
    // The file as it was opened (fstat of the descriptor read), when it could be opened.
    std::optional<FileStamp> stamp;
    // Whether the parse ended before the file did: a NUL byte ends a document for libxml2,
    // which reads nothing after it and reports nothing.
    bool cut_short = false;

    explicit operator bool() const { return doc != nullptr; }
};

// What a thread's reads tell about the files they open by name: the run's pipeline counts an
// object's size against its budget once the object's file is open, from the status the read
// takes of it anyway, rather than looking every name up before it is read.
class OpenWatch {
  public:
    // The read on the watching thread has opened a regular file of `bytes` bytes by its name.
    virtual void opened(size_t bytes) = 0;

  protected:
    ~OpenWatch() = default;
};

// Makes `watch` the calling thread's (null: none) and returns the one it replaces.
OpenWatch* watch_opens(OpenWatch* watch);

// Why a name is not read: it names a FIFO, a device or a socket, not a regular file.
inline constexpr const char* NOT_A_REGULAR_FILE = "not a regular file";

// The one way the tools read a file: the file named `path`, under that very name (never an
// un-escaped or URI form of it; "-" is standard input), opened without waiting, parsed with
// libxml2 as `options` say, with the messages xmlReadFile gives (XML_PARSE_NOERROR silences
// libxml2's file layer too). A file that cannot be opened is reported as xmlReadFile reports
// it and gives no document; so does a name (but "-") that opens as neither a regular file nor
// a directory, reported as "I/O error : PATH: not a regular file" unless XML_PARSE_NOERROR is
// given. A parse that runs out of memory throws std::bad_alloc.
ReadDocument read_xml(const std::string& path, const ReadOptions& options);

#ifdef PELLUX_TEST_HOOKS
// As read_xml, on `bytes` named `name`, for callers that have no file (with Keep::BYTES the
// result holds them; no stamp).
ReadDocument parse_xml(std::string bytes, const std::string& name, const ReadOptions& options);
// (Only in the builds with the tests: no program reads bytes that have no file.)
#endif

// A parser context for reads that use one again (ReadOptions::context), with its own
// dictionary; null when libxml2 cannot make one. The caller owns it.
XmlParserCtxt new_parser_context();

// For such a reader: why the parse that just ended on this thread gave no document, in
// libxml2's words (its last error message, without the line end); "cannot be read" when it
// gave none. Asked at once, before anything else uses libxml2 on the thread.
Cause last_parse_failure();

// What the handlers start_element_noting and end_element_noting note while a parse runs on
// this thread: the true line of each element past line 65535 (into `lines`) and the spans
// (through `recorder`), each null for none. libxml2 hands its handlers nothing but the parser
// context (and gives the parsers it makes for an entity's text the same handlers), so a parse
// makes its notes current on its thread for just the time of the parse, and nothing of them is
// kept in libxml2's own objects. read_xml does so itself; a reader with handlers of its own
// makes them current around its parse and builds its elements with these handlers.
class ParseNotes {
  public:
    ParseNotes(ElementLines* lines_to, OffsetRecorder* recorder_to);
    // The thread's former notes are current again.
    ~ParseNotes();
    ParseNotes(const ParseNotes&) = delete;
    ParseNotes& operator=(const ParseNotes&) = delete;

    ElementLines* const lines;
    OffsetRecorder* const recorder;

  private:
    const ParseNotes* saved_;
};

// libxml2's tree-building start-element handler (xmlSAX2StartElementNs), then the notes of
// the current ParseNotes.
void start_element_noting(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                          const xmlChar* uri, int nb_namespaces, const xmlChar** namespaces,
                          int nb_attributes, int nb_defaulted, const xmlChar** attributes);
// The notes of the current ParseNotes, then libxml2's end-element handler
// (xmlSAX2EndElementNs).
void end_element_noting(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                        const xmlChar* uri);

} // namespace pellux
