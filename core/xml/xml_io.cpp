#include "core/xml/xml_io.hpp"

#include "core/base/file_system.hpp"

#include <libxml/SAX2.h>
#include <libxml/catalog.h>
#include <libxml/parserInternals.h>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

namespace pellux {
namespace {

void drop_message(void*, const char*, ...) {}
void drop_error(void*, xmlError*) {}

// libxml2's file layer reports its own failures (a directory opened as a file, a read error)
// through the global error handler, which XML_PARSE_NOERROR does not reach. A read asked to
// be silent silences that handler too, for the time of the read.
class SilentFileLayer {
  public:
    explicit SilentFileLayer(int options) : active_((options & XML_PARSE_NOERROR) != 0) {
        if (!active_)
            return;
        saved_ = xmlGenericError;
        saved_context_ = xmlGenericErrorContext;
        xmlSetGenericErrorFunc(nullptr, drop_message);
    }
    ~SilentFileLayer() {
        if (active_)
            xmlSetGenericErrorFunc(saved_context_, saved_);
    }
    SilentFileLayer(const SilentFileLayer&) = delete;
    SilentFileLayer& operator=(const SilentFileLayer&) = delete;

  private:
    bool active_;
    xmlGenericErrorFunc saved_ = nullptr;
    void* saved_context_ = nullptr;
};

// What the last read_by_name of this thread refused to read, and why; empty when it read or
// left the failure to libxml2 (whose last error then says why).
thread_local std::string refused_reason;

// libxml2's file loader takes a name as a URI: when no file has the name itself, it reads the
// name un-escaped ("DMC-%41.XML" as DMC-A.XML), strips "file://" and may fetch "http://".
// So the file is opened here, under its name and nothing else, and libxml2 parses the open
// descriptor with the name as the document's URL (its messages name the file as before).
// "-" is standard input, as in libxml2, and is read whatever it is.
//
// Anything else is read only when it is a regular file (or a directory, which libxml2 fails
// to read at once, in its own words). A FIFO would wait for a writer forever, a terminal for
// its user, a device such as /dev/zero never ends: anyone who may put a file into a CSDB
// could stall every run over it. So the name is opened without waiting (O_NONBLOCK: a FIFO
// opens at once, with no writer), and what it names is told from the open descriptor.
class FileByName {
  public:
    explicit FileByName(const std::string& path) {
        if (path == "-") {
            fd_ = STDIN_FILENO;
            return;
        }
        fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        owned_ = fd_ >= 0;
        stated_ = owned_ && fstat(fd_, &st_) == 0;
        if (stated_ && !S_ISREG(st_.st_mode) && !S_ISDIR(st_.st_mode))
            irregular_ = true;
    }
    ~FileByName() {
        if (owned_)
            close(fd_);
    }
    FileByName(const FileByName&) = delete;
    FileByName& operator=(const FileByName&) = delete;

    int fd() const { return fd_; }
    // Whether the name is open but names something that is not read (see above).
    bool irregular() const { return irregular_; }
    // What fstat told of the open file, asked once when it was opened; null when it could not
    // tell (and for standard input, which is not looked at).
    const struct stat* status() const { return stated_ ? &st_ : nullptr; }

  private:
    int fd_ = -1;
    bool owned_ = false;
    bool irregular_ = false;
    bool stated_ = false;
    struct stat st_ {};
};

// A name that libxml2's loader opens as it stands (no escapes, no scheme).
bool taken_literally(const std::string& path) {
    return path.find('%') == std::string::npos && path.find("://") == std::string::npos &&
           strncasecmp(path.c_str(), "file:", 5) != 0;
}

// The name the last read_by_name of this thread could not open because it is not there, and
// why (ENOENT, ENOTDIR); 0 after any other read. read_failure says so without asking again.
thread_local std::string missing_path;
thread_local int missing_error = 0;

// Reports a file that cannot be opened (`error`: why not) with libxml2's own message. For a
// name the loader takes literally, libxml2 tries it and fails the same way, reporting through
// its handlers; any other name is not handed to it (it would read another file), and its
// message is written here in the form libxml2 gives it. So is it for a name that is not
// there at all: libxml2 would look it up a dozen times (once per input handler) to say only
// that, and a list of missing names cost as many calls to the system per name.
XmlDoc report_unopened(const std::string& path, int options, int error) {
    if (taken_literally(path) && error != ENOENT && error != ENOTDIR)
        return XmlDoc(xmlReadFile(path.c_str(), nullptr, options));
    if ((options & XML_PARSE_NOWARNING) == 0)
        xmlGenericError(xmlGenericErrorContext,
                        "I/O warning : failed to load external entity \"%s\"\n", path.c_str());
    return nullptr;
}

thread_local ReadFile last_file;

} // namespace

XmlDoc read_by_name(const std::string& path, int options,
                    const std::function<XmlDoc(int fd)>& parse) {
    SilentFileLayer silent(options);
    missing_error = 0;
    refused_reason.clear();
    last_file = ReadFile();
    FileByName file(path);
    if (file.fd() < 0) {
        int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            missing_path = path;
            missing_error = error;
        }
        return report_unopened(path, options, error);
    }
    if (file.irregular()) {
        refused_reason = NOT_A_REGULAR_FILE;
        // Said as libxml2 says that a file cannot be read, where its errors are shown.
        if ((options & XML_PARSE_NOERROR) == 0)
            xmlGenericError(xmlGenericErrorContext, "I/O error : %s: %s\n", path.c_str(),
                            NOT_A_REGULAR_FILE);
        return nullptr;
    }
    // Standard input is looked at only here; a named file was when it was opened.
    struct stat st;
    if (const struct stat* status = file.status())
        last_file.stamp = FileStamp::of(*status);
    else if (fstat(file.fd(), &st) == 0)
        last_file.stamp = FileStamp::of(st);
    return parse(file.fd());
}

const ReadFile& last_read_file() {
    return last_file;
}

void note_parse_end(xmlParserCtxt* parser, int fd) {
    // The parser stops at a NUL byte as at the end of its input. What it has not taken is
    // what is left of its decoded text, of the raw bytes still to decode, and of the file.
    xmlParserInput* input = parser != nullptr ? parser->input : nullptr;
    if (input == nullptr)
        return;
    bool unread = input->cur != nullptr && input->end != nullptr && input->cur < input->end;
    if (!unread && input->buf != nullptr && input->buf->raw != nullptr)
        unread = xmlBufUse(input->buf->raw) > 0;
    if (!unread && fd >= 0) {
        char byte;
        ssize_t got;
        do
            got = read(fd, &byte, 1);
        while (got < 0 && errno == EINTR);
        unread = got > 0;
    }
    last_file.cut_short = unread;
}

void prepare_libxml2_for_threads() {
    xmlInitParser();
#ifdef LIBXML_CATALOG_ENABLED
    // Set up on the first lookup otherwise, which any file that cannot be opened makes: two
    // threads doing that at once could leave the catalogs' lock taken (the run then hung at
    // its end, in xmlCleanupParser) or race on the entries of the system catalog file, which
    // this lookup reads. Should that file be broken, its messages are not the run's.
    xmlInitializeCatalog();
    SilentFileLayer silent(XML_PARSE_NOERROR);
    xmlStructuredErrorFunc structured = xmlStructuredError;
    void* structured_context = xmlStructuredErrorContext;
    xmlSetStructuredErrorFunc(nullptr, drop_error);
    xmlFree(xmlCatalogResolve(nullptr, reinterpret_cast<const xmlChar*>("pellux-catalog-lookup")));
    xmlSetStructuredErrorFunc(structured_context, structured);
#endif
}

XmlDoc read_xml(const std::string& path, int options) {
    return read_by_name(path, options, [&](int fd) {
        return XmlDoc(xmlReadFd(fd, path.c_str(), nullptr, options));
    });
}

// libxml2 stores an element's line in 16 bits; from 65535 on every element reads 65535. The
// parser itself still counts lines, so the start-element callback is wrapped: after the
// element is made, a saturated line is replaced by the parser's count, kept in the node's
// psvi slot (which only schema validation uses, and the tools never validate).
void start_element_with_line(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                             const xmlChar* uri, int nb_namespaces, const xmlChar** namespaces,
                             int nb_attributes, int nb_defaulted, const xmlChar** attributes) {
    xmlSAX2StartElementNs(ctx, localname, prefix, uri, nb_namespaces, namespaces, nb_attributes,
                          nb_defaulted, attributes);
    auto* parser = static_cast<xmlParserCtxt*>(ctx);
    xmlNode* node = parser->node;
    if (node != nullptr && node->line == 65535 && parser->input != nullptr &&
        parser->input->line >= 65535)
        node->psvi = reinterpret_cast<void*>(static_cast<std::intptr_t>(parser->input->line));
}

XmlDoc parse_descriptor_with_lines(int fd, const std::string& name, int options) {
    XmlParserCtxt parser(xmlNewParserCtxt());
    if (!parser || parser->sax == nullptr)
        return nullptr;
    parser->sax->startElementNs = start_element_with_line;
    XmlDoc doc(xmlCtxtReadFd(parser.get(), fd, name.c_str(), nullptr, options));
    if (doc)
        note_parse_end(parser.get(), fd);
    return doc;
}

XmlDoc read_xml_with_lines(const std::string& path, int options) {
    return read_by_name(path, options,
                        [&](int fd) { return parse_descriptor_with_lines(fd, path, options); });
}

XmlParserCtxt new_parser_context(bool true_lines) {
    XmlParserCtxt parser(xmlNewParserCtxt());
    if (!parser || parser->sax == nullptr)
        return nullptr;
    // The context's private field tells read_xml_in which start-element handler to restore.
    parser->_private = true_lines ? reinterpret_cast<void*>(start_element_with_line) : nullptr;
    return parser;
}

namespace {

// False when `parser` cannot read. Options such as XML_PARSE_NOERROR clear handlers of the
// context's SAX table; a context used again starts from the full table each time.
bool ready_to_read(xmlParserCtxt* parser) {
    if (parser == nullptr || parser->sax == nullptr)
        return false;
    xmlSAXVersion(parser->sax, 2);
    if (parser->_private != nullptr)
        parser->sax->startElementNs = start_element_with_line;
    return true;
}

// libxml2 answers memory that runs out with no document, as it answers a file that is not
// well-formed. The run must not take the one for the other (a target skipped without a
// word), so a read that ran out of memory throws what every other allocation throws.
XmlDoc unless_out_of_memory(const xmlParserCtxt* parser, XmlDoc doc) {
    if (parser->errNo == XML_ERR_NO_MEMORY)
        throw std::bad_alloc();
    return doc;
}

} // namespace

XmlDoc read_xml_in(xmlParserCtxt* parser, const std::string& path, int options) {
    if (!ready_to_read(parser))
        return nullptr;
    return read_by_name(path, options, [&](int fd) {
        XmlDoc doc = unless_out_of_memory(
            parser, XmlDoc(xmlCtxtReadFd(parser, fd, path.c_str(), nullptr, options)));
        if (doc)
            note_parse_end(parser, fd);
        return doc;
    });
}

XmlDoc read_xml_in(xmlParserCtxt* parser, const std::string& path, int options,
                   std::string& bytes) {
    bytes.clear();
    if (!ready_to_read(parser))
        return nullptr;
    return read_by_name(path, options, [&](int fd) {
        // Only what the parser can take from memory (INT_MAX bytes) is read into it: a
        // larger file is known by its size before anything is read, and a file that grows
        // while it is read is read no further.
        struct stat st;
        if (path != "-" && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= INT_MAX) {
            bytes.reserve(static_cast<size_t>(st.st_size));
            if (read_to_end(fd, bytes, INT_MAX)) {
                XmlDoc doc = unless_out_of_memory(
                    parser,
                    XmlDoc(xmlCtxtReadMemory(parser, bytes.data(), static_cast<int>(bytes.size()),
                                             path.c_str(), nullptr, options)));
                if (doc)
                    note_parse_end(parser, -1);
                return doc;
            }
            // Read again from its start by libxml2 itself, with the messages and the outcome
            // of a read that keeps no bytes.
            bytes.clear();
            bytes.shrink_to_fit();
            if (lseek(fd, 0, SEEK_SET) != 0)
                return XmlDoc();
        }
        XmlDoc doc = unless_out_of_memory(
            parser, XmlDoc(xmlCtxtReadFd(parser, fd, path.c_str(), nullptr, options)));
        if (doc)
            note_parse_end(parser, fd);
        return doc;
    });
}

std::string last_read_error() {
    if (!refused_reason.empty())
        return refused_reason;
    const xmlError* error = xmlGetLastError();
    std::string message = error != nullptr && error->message != nullptr ? error->message : "";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return message.empty() ? "cannot be read" : message;
}

std::string read_failure(const std::string& path) {
    // The read that just failed found no such file: stat would say the same.
    if (missing_error != 0 && path == missing_path)
        return std::strerror(missing_error);
    struct stat st;
    if (path != "-" && stat(path.c_str(), &st) != 0)
        return std::strerror(errno);
    return last_read_error();
}

long element_line(const xmlNode* node) {
    if (node == nullptr)
        return 0;
    if (node->type == XML_ELEMENT_NODE && node->line == 65535 && node->psvi != nullptr)
        return static_cast<long>(reinterpret_cast<std::intptr_t>(node->psvi));
    return node->line;
}

namespace {

int append_output(void* context, const char* buffer, int length) {
    static_cast<std::string*>(context)->append(buffer, static_cast<size_t>(length));
    return length;
}

// What the serializer compares its output with: the bytes expected, how far they matched.
struct Comparison {
    std::string_view expected;
    size_t at = 0;
    bool differs = false;
};

int compare_output(void* context, const char* buffer, int length) {
    auto* comparison = static_cast<Comparison*>(context);
    auto n = static_cast<size_t>(length);
    if (comparison->differs || comparison->expected.size() - comparison->at < n ||
        comparison->expected.compare(comparison->at, n, buffer, n) != 0) {
        // The serializer stops writing (and escaping) once its output fails.
        comparison->differs = true;
        return -1;
    }
    comparison->at += n;
    return length;
}

// Serializes `doc` as xmlSaveFile does through `write` with `context`; false when the
// document's encoding has no handler or the serializer fails.
bool save_through(xmlDoc* doc, xmlOutputWriteCallback write, void* context) {
    if (doc == nullptr)
        return false;
    // xmlSaveFile picks the document's declared encoding and fails when no handler exists.
    const char* encoding = reinterpret_cast<const char*>(doc->encoding);
    xmlCharEncodingHandler* handler = nullptr;
    if (encoding != nullptr) {
        handler = xmlFindCharEncodingHandler(encoding);
        if (handler == nullptr)
            return false;
    }
    // The output buffer takes the handler and is freed by xmlSaveFormatFileTo.
    xmlOutputBuffer* buffer = xmlOutputBufferCreateIO(write, nullptr, context, handler);
    if (buffer == nullptr)
        return false;
    return xmlSaveFormatFileTo(buffer, doc, encoding, 0) >= 0;
}

// The XML declaration is written in the document's encoding too. A reader tells the encoding
// from the first bytes (a byte-order mark, "<?xm" in an ASCII-, UTF-16-, UCS-4- or EBCDIC-based
// form); where it cannot (UTF-7 writes "+ADw?xml"), the bytes could never be read again, so
// they count as not encodable.
bool readable_again(std::string_view bytes) {
    return xmlDetectCharEncoding(reinterpret_cast<const unsigned char*>(bytes.data()),
                                 static_cast<int>(bytes.size())) != XML_CHAR_ENCODING_NONE;
}

} // namespace

bool serialize_document(xmlDoc* doc, std::string& out) {
    out.clear();
    return save_through(doc, append_output, &out) && readable_again(out);
}

bool serializes_to(xmlDoc* doc, std::string_view bytes) {
    Comparison comparison{bytes};
    bool saved = save_through(doc, compare_output, &comparison);
    return !comparison.differs && comparison.at == bytes.size() && saved && readable_again(bytes);
}

namespace {

// An output buffer writing into `out` in `encoding` ("" for UTF-8); it owns its handler.
xmlOutputBuffer* output_to(std::string& out, const std::string& encoding) {
    xmlCharEncodingHandler* handler = nullptr;
    if (!encoding.empty()) {
        handler = xmlFindCharEncodingHandler(encoding.c_str());
        if (handler == nullptr)
            return nullptr;
    }
    return xmlOutputBufferCreateIO(append_output, nullptr, &out, handler);
}

// Closes `buffer`, true when nothing it wrote failed.
bool close_output(xmlOutputBuffer* buffer) {
    bool ok = buffer->error == 0;
    return xmlOutputBufferClose(buffer) >= 0 && ok;
}

} // namespace

bool serialize_node(xmlDoc* doc, xmlNode* node, const std::string& encoding, std::string& out) {
    out.clear();
    xmlOutputBuffer* buffer = output_to(out, encoding);
    if (buffer == nullptr)
        return false;
    // Named, the encoding also lets characters outside ASCII be written as they are.
    xmlNodeDumpOutput(buffer, doc, node, 0, 0, encoding.empty() ? "UTF-8" : encoding.c_str());
    return close_output(buffer);
}

std::optional<std::string> encode_text(std::string_view text, const std::string& encoding) {
    std::string out;
    xmlOutputBuffer* buffer = output_to(out, encoding);
    if (buffer == nullptr)
        return std::nullopt;
    if (text.size() > static_cast<size_t>(INT_MAX)) {
        xmlOutputBufferClose(buffer);
        return std::nullopt;
    }
    xmlOutputBufferWrite(buffer, static_cast<int>(text.size()), text.data());
    if (!close_output(buffer))
        return std::nullopt;
    return out;
}

std::optional<std::string> decode_text(std::string_view bytes, const std::string& encoding) {
    if (bytes.size() > static_cast<size_t>(INT_MAX))
        return std::nullopt;
    xmlCharEncodingHandler* handler = xmlFindCharEncodingHandler(encoding.c_str());
    if (handler == nullptr)
        return std::nullopt;
    XmlBuffer in(xmlBufferCreate()), out(xmlBufferCreate());
    bool ok = in && out &&
              xmlBufferAdd(in.get(), reinterpret_cast<const xmlChar*>(bytes.data()),
                           static_cast<int>(bytes.size())) == 0;
    // Each call converts what fits the room it makes (twice the input); the loop goes on
    // while it gets on. A remainder it cannot convert is a character cut short.
    while (ok && xmlBufferLength(in.get()) > 0) {
        int left = xmlBufferLength(in.get());
        ok = xmlCharEncInFunc(handler, out.get(), in.get()) != -2 &&
             xmlBufferLength(in.get()) < left;
    }
    xmlCharEncCloseFunc(handler);
    if (!ok)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(out.get())),
                       static_cast<size_t>(xmlBufferLength(out.get())));
}

} // namespace pellux
