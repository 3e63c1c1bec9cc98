// Reading documents, element line numbers and serializing a document as xmlSaveFile does.
#pragma once

#include "core/base/file_system.hpp"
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

// Reads the file named `path` (that very name, never an un-escaped or URI form of it; "-" is
// standard input) with libxml2, no encoding and the given options, as xmlReadFile would with
// the same messages. Returns null when the file cannot be read or parsed; the caller owns the
// document.
XmlDoc read_xml(const std::string& path, int options);

// Why a name is not read: it names a FIFO, a device or a socket, not a regular file.
inline constexpr const char* NOT_A_REGULAR_FILE = "not a regular file";

// The one way the tools open a file to read it: opens the file named `path` under that very
// name ("-" is standard input), without waiting, silences libxml2's file layer as
// XML_PARSE_NOERROR in `options` asks, and returns what `parse` makes of the open descriptor
// (which it must not close). A file that cannot be opened is reported as xmlReadFile reports
// it (within `options`) and gives null without calling `parse`; so does a name (but "-")
// that opens as neither a regular file nor a directory, reported as "I/O error : PATH: not a
// regular file" unless XML_PARSE_NOERROR is given, and then the reason of last_read_error.
XmlDoc read_by_name(const std::string& path, int options,
                    const std::function<XmlDoc(int fd)>& parse);

// As read_xml, but also records the true line of every element that starts on line 65535
// or later, where libxml2's own 16-bit field saturates; element_line then reports it.
XmlDoc read_xml_with_lines(const std::string& path, int options);

// A parser context for read_xml_in, with its own dictionary; with `true_lines` it reads as
// read_xml_with_lines does. Null when libxml2 cannot make one; the caller owns it.
XmlParserCtxt new_parser_context(bool true_lines);

// Reads `path` as read_xml (or read_xml_with_lines, as the context was made) does, through
// `parser`, which may be used again for the next document. Null when the file cannot be
// read or parsed; the caller owns the document.
XmlDoc read_xml_in(xmlParserCtxt* parser, const std::string& path, int options);

// As read_xml_in; when `path` names a regular file that can be read whole and parsed from
// memory, it is read once into `bytes`, which the document is parsed from and the caller may
// compare with it; else `bytes` is left empty and the file is read as read_xml_in reads it.
XmlDoc read_xml_in(xmlParserCtxt* parser, const std::string& path, int options, std::string& bytes);

// How read_whole left an open file.
enum class WholeRead {
    IN_MEMORY,       // its bytes are all read: parse them from memory
    FROM_DESCRIPTOR, // parse it from the descriptor, at its start (not regular, too large)
    FAILED,          // it could not be read whole nor read again from its start
};

// Reads the open file `fd` called `path` whole into `bytes` when it is a regular file (not
// "-") that the parser can take from memory (INT_MAX bytes); else leaves `bytes` empty and the
// descriptor at the file's start, as read_xml_in (with bytes) does before it parses.
WholeRead read_whole(int fd, const std::string& path, std::string& bytes);

// As read_xml_with_lines, on the open descriptor `fd` (read from where it stands, not closed)
// of the file called `name`.
XmlDoc parse_descriptor_with_lines(int fd, const std::string& name, int options);

// The SAX2 start-element callback of read_xml_with_lines, for readers that wrap it in turn.
void start_element_with_line(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                             const xmlChar* uri, int nb_namespaces, const xmlChar** namespaces,
                             int nb_attributes, int nb_defaulted, const xmlChar** attributes);

// What the last read of this thread found of its file besides the document.
struct ReadFile {
    // The file as it was opened (fstat of the descriptor read), when it could be opened.
    std::optional<FileStamp> stamp;
    // Whether the parse ended before the file did: a NUL byte ends a document for libxml2,
    // which reads nothing after it and reports nothing. Told by the readers that parse through
    // a parser context (read_xml_in, read_xml_with_lines, read_xml_with_offsets).
    bool cut_short = false;
};
const ReadFile& last_read_file();

// For readers: notes in last_read_file() whether the parse that `parser` just finished left
// bytes of its input unread. `fd` is the descriptor it parsed (what is left of it is read), or
// -1 when it parsed memory.
void note_parse_end(xmlParserCtxt* parser, int fd);

// Why the last read of this thread failed: NOT_A_REGULAR_FILE when it refused the name, else
// libxml2's words (its last error message, without the line end); "cannot be read" when
// libxml2 gave none.
std::string last_read_error();

// Why the file `path` could not be read, asked on the thread that tried: the system's words
// for a file that is not there (or cannot be looked at), else last_read_error().
std::string read_failure(const std::string& path);

// The line on which the parser finished the element's start tag: the true line for
// documents read by read_xml_with_lines, libxml2's (at most 65535) otherwise.
long element_line(const xmlNode* node);

// Serializes `doc` exactly as xmlSaveFile would write it (the document's own encoding, no
// formatting) into `out`. Returns false when the encoding is unknown, the output fails, or the
// result could not be read back because its encoding cannot be told from its first bytes.
bool serialize_document(xmlDoc* doc, std::string& out);

// Whether serialize_document would give exactly `bytes` (false too where it would fail);
// stops at the first block that differs, so a document that differs early costs little.
bool serializes_to(xmlDoc* doc, std::string_view bytes);

// Serializes `node` as libxml2 writes it inside `doc`, in `encoding` (as libxml2 names a
// handler; "" for UTF-8), characters the encoding lacks written as character references.
// Returns false when the encoding is unknown or the output fails.
bool serialize_node(xmlDoc* doc, xmlNode* node, const std::string& encoding, std::string& out);

// The UTF-8 `text` in `encoding` ("" for UTF-8), or nullopt when it cannot be written in it.
std::optional<std::string> encode_text(std::string_view text, const std::string& encoding);

// `bytes` in `encoding` (as libxml2 names a handler) decoded to UTF-8, or nullopt when the
// encoding is unknown or the bytes are not text in it.
std::optional<std::string> decode_text(std::string_view bytes, const std::string& encoding);

} // namespace pellux
