#include "core/xml/xml_io.hpp"

#include "core/base/file_system.hpp"

#include <libxml/SAX2.h>
#include <libxml/catalog.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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

// What the reads on this thread tell of the files they open (see watch_opens).
thread_local OpenWatch* open_watch = nullptr;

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
// opens at once, with no writer), and what it names is told from the open descriptor. That
// one status of the open file is all that the read asks of the system about it: its stamp and
// its size come from it too.
class FileByName {
  public:
    explicit FileByName(const std::string& path) {
        if (path == "-") {
            fd_ = STDIN_FILENO;
        } else {
            fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
            owned_ = fd_ >= 0;
        }
        struct stat st;
        if (fd_ < 0 || fstat(fd_, &st) != 0)
            return;
        status_ = st;
        if (owned_ && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            irregular_ = true;
        if (owned_ && S_ISREG(st.st_mode) && open_watch != nullptr)
            open_watch->opened(static_cast<size_t>(st.st_size));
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
    // The status of the open descriptor, when the system gave it.
    const std::optional<struct stat>& status() const { return status_; }

  private:
    int fd_ = -1;
    bool owned_ = false;
    bool irregular_ = false;
    std::optional<struct stat> status_;
};

// A name that libxml2's loader opens as it stands (no escapes, no scheme).
bool taken_literally(const std::string& path) {
    return path.find('%') == std::string::npos && path.find("://") == std::string::npos &&
           strncasecmp(path.c_str(), "file:", 5) != 0;
}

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

// Why a file that open() refused with `error` cannot be read: the system's words for a name
// that is not there or cannot even be looked at (a folder on its way that may not be searched,
// a loop of links), else libxml2's (that the runner may not read the file, say).
Cause open_failure(const std::string& path, int error) {
    if (error == ENOENT || error == ENOTDIR)
        return Cause::of_errno(error, "open");
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return Cause::of_errno(errno, "stat");
    return last_parse_failure();
}

// Whether the parse that `parser` just finished left bytes of its input unread. `fd` is the
// descriptor it parsed (what is left of it is read), or -1 when it parsed memory.
bool ended_early(xmlParserCtxt* parser, int fd) {
    // The parser stops at a NUL byte as at the end of its input. What it has not taken is
    // what is left of its decoded text, of the raw bytes still to decode, and of the file.
    xmlParserInput* input = parser->input;
    if (input == nullptr)
        return false;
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
    return unread;
}

thread_local const ParseNotes* active_notes = nullptr;

} // namespace

OpenWatch* watch_opens(OpenWatch* watch) {
    OpenWatch* before = open_watch;
    open_watch = watch;
    return before;
}

ParseNotes::ParseNotes(ElementLines* lines_to, OffsetRecorder* recorder_to)
    : lines(lines_to), recorder(recorder_to), saved_(active_notes) {
    active_notes = this;
}

ParseNotes::~ParseNotes() {
    active_notes = saved_;
}

// libxml2 stores an element's line in 16 bits; from 65535 on every element reads 65535. The
// parser itself still counts lines, so the start-element handler notes, once the element is
// made, the parser's count for a saturated line.
void start_element_noting(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                          const xmlChar* uri, int nb_namespaces, const xmlChar** namespaces,
                          int nb_attributes, int nb_defaulted, const xmlChar** attributes) {
    xmlSAX2StartElementNs(ctx, localname, prefix, uri, nb_namespaces, namespaces, nb_attributes,
                          nb_defaulted, attributes);
    const ParseNotes* notes = active_notes;
    if (notes == nullptr)
        return;
    auto* parser = static_cast<xmlParserCtxt*>(ctx);
    xmlNode* node = parser->node;
    if (notes->lines != nullptr && node != nullptr && node->line == 65535 &&
        parser->input != nullptr && parser->input->line >= 65535)
        notes->lines->note(node, parser->input->line);
    if (notes->recorder != nullptr)
        notes->recorder->started(parser);
}

void end_element_noting(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                        const xmlChar* uri) {
    const ParseNotes* notes = active_notes;
    if (notes != nullptr && notes->recorder != nullptr)
        notes->recorder->ended(static_cast<xmlParserCtxt*>(ctx));
    xmlSAX2EndElementNs(ctx, localname, prefix, uri);
}

namespace {

// Opens `path` (the name rules and messages above) and returns what `parse` makes of the open
// descriptor, which it must not close; gives null without calling it where the name is not
// read. With no document, `outcome` fails with why (as ReadDocument's). `status` is set, before
// `parse` is called, to the status of the open descriptor (none when it was not opened): the
// one the read asks the system for.
XmlDoc read_by_name(const std::string& path, int options,
                    const std::function<XmlDoc(int fd)>& parse, Result& outcome,
                    std::optional<struct stat>* status) {
    SilentFileLayer silent(options);
    FileByName file(path);
    if (status != nullptr)
        *status = file.status();
    if (file.fd() < 0) {
        int error = errno;
        XmlDoc doc = report_unopened(path, options, error);
        if (!doc)
            outcome = open_failure(path, error);
        return doc;
    }
    if (file.irregular()) {
        outcome = Cause::because(NOT_A_REGULAR_FILE);
        // Said as libxml2 says that a file cannot be read, where its errors are shown.
        if ((options & XML_PARSE_NOERROR) == 0)
            xmlGenericError(xmlGenericErrorContext, "I/O error : %s: %s\n", path.c_str(),
                            NOT_A_REGULAR_FILE);
        return nullptr;
    }
    XmlDoc doc = parse(file.fd());
    if (!doc)
        outcome = last_parse_failure();
    return doc;
}

} // namespace

Cause last_parse_failure() {
    const xmlError* error = xmlGetLastError();
    std::string message = error != nullptr && error->message != nullptr ? error->message : "";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return Cause::because(message.empty() ? "cannot be read" : message);
}

XmlParserCtxt new_parser_context() {
    XmlParserCtxt parser(xmlNewParserCtxt());
    if (!parser || parser->sax == nullptr)
        return nullptr;
    return parser;
}

namespace {

// libxml2 answers memory that runs out with no document, as it answers a file that is not
// well-formed. The run must not take the one for the other (a target skipped without a
// word), so a read that ran out of memory throws what every other allocation throws. The
// parser's context does not always know: the input buffer made before the parse (a copy of
// the whole file, for a read from memory) reports its failure only as the thread's last error,
// which the parse begins by clearing.
XmlDoc unless_out_of_memory(const xmlParserCtxt* parser, XmlDoc doc) {
    const xmlError* last = doc ? nullptr : xmlGetLastError();
    if (parser->errNo == XML_ERR_NO_MEMORY || (last != nullptr && last->code == XML_ERR_NO_MEMORY))
        throw std::bad_alloc();
    return doc;
}

// One parse as `options` ask, through their context or one of its own, of the open descriptor
// `fd` or, when `fd` is -1, of `memory`; notes into `out` what the options ask for, `recorder`
// the spans (null: none).
XmlDoc parse_with(const ReadOptions& options, const std::string& name, int fd,
                  std::string_view memory, OffsetRecorder* recorder, ReadDocument& out,
                  xmlParserCtxt* parser) {
    // Options such as XML_PARSE_NOERROR clear handlers of the context's SAX table; a context
    // used again starts from the full table each time.
    xmlSAXVersion(parser->sax, 2);
    xmlResetLastError();
    ParseNotes notes(options.true_lines ? &out.lines : nullptr, recorder);
    if (notes.lines != nullptr || recorder != nullptr)
        parser->sax->startElementNs = start_element_noting;
    if (recorder != nullptr)
        parser->sax->endElementNs = end_element_noting;
    auto parse = [&] {
        return XmlDoc(fd >= 0 ? xmlCtxtReadFd(parser, fd, name.c_str(), nullptr, options.parser)
                              : xmlCtxtReadMemory(parser, memory.data(),
                                                  static_cast<int>(memory.size()), name.c_str(),
                                                  nullptr, options.parser));
    };
    XmlDoc doc = unless_out_of_memory(
        parser, options.around
                    ? options.around(parser, fd >= 0 ? std::string_view() : memory, parse)
                    : parse());
    if (doc)
        out.cut_short = ended_early(parser, fd);
    return doc;
}

// The parser context of `options`, or `own`, made here.
xmlParserCtxt* context_of(const ReadOptions& options, XmlParserCtxt& own) {
    if (options.context != nullptr)
        return options.context->sax != nullptr ? options.context : nullptr;
    own = new_parser_context();
    return own.get();
}

XmlDoc parse_descriptor(int fd, const std::string& name, const ReadOptions& options,
                        ReadDocument& out) {
    XmlParserCtxt own;
    xmlParserCtxt* parser = context_of(options, own);
    if (parser == nullptr)
        return nullptr;
    return parse_with(options, name, fd, {}, nullptr, out, parser);
}

// Parses `bytes` as `options` ask, keeping them in `out` where asked.
XmlDoc parse_bytes(std::string bytes, const std::string& name, const ReadOptions& options,
                   ReadDocument& out) {
    if (bytes.size() > static_cast<size_t>(INT_MAX))
        return nullptr;
    XmlParserCtxt own;
    xmlParserCtxt* parser = context_of(options, own);
    if (parser == nullptr)
        return nullptr;
    if (options.keep == Keep::SPANS) {
        out.offsets = SourceOffsets(std::move(bytes));
        OffsetRecorder recorder(parser, out.offsets);
        return parse_with(options, name, -1, out.offsets.bytes(), &recorder, out, parser);
    }
    if (options.keep == Keep::BYTES) {
        out.bytes = std::move(bytes);
        return parse_with(options, name, -1, out.bytes, nullptr, out, parser);
    }
    return parse_with(options, name, -1, bytes, nullptr, out, parser);
}

// Parses the open file `fd` named `path`, of the status `st` (none when the system gave none),
// as `options` ask: read whole into memory first where they keep its bytes and it can be, else
// from the descriptor.
XmlDoc parse_file(int fd, const std::string& path, const std::optional<struct stat>& st,
                  const ReadOptions& options, ReadDocument& out) {
    static const char* const too_large = "the file is too large to be parsed from memory";
    bool spans = options.keep == Keep::SPANS;
    if (!spans && (options.keep != Keep::BYTES || path == "-"))
        return parse_descriptor(fd, path, options, out);
    // The parser takes at most INT_MAX bytes from memory. A regular file's size tells before
    // anything is read whether it fits; what has no size (standard input, with spans) is read
    // up to that much, never further, and a file that grows while it is read no further.
    bool regular = st && S_ISREG(st->st_mode);
    if (!regular && !spans)
        return parse_descriptor(fd, path, options, out);
    if (regular && st->st_size > INT_MAX) {
        if (spans)
            out.offsets.set_unusable(too_large);
        return parse_descriptor(fd, path, options, out);
    }
    std::string bytes;
    if (regular)
        bytes.reserve(static_cast<size_t>(st->st_size));
    Result read = read_to_end(fd, bytes, INT_MAX);
    if (read)
        return parse_bytes(std::move(bytes), path, options, out);
    if (spans)
        out.offsets.set_unusable(read.error() == EFBIG ? too_large
                                                       : "the file could not be read in one piece");
    // Read again from its start by libxml2 itself, with the messages and the outcome of a
    // read that keeps no bytes; a stream that cannot be read again gives nothing.
    std::string().swap(bytes);
    if (lseek(fd, 0, SEEK_SET) != 0)
        return nullptr;
    return parse_descriptor(fd, path, options, out);
}

} // namespace

ReadDocument read_xml(const std::string& path, const ReadOptions& options) {
    ReadDocument out;
    std::optional<struct stat> status;
    out.doc = read_by_name(
        path, options.parser,
        [&](int fd) {
            if (status)
                out.stamp = FileStamp::of(*status);
            return parse_file(fd, path, status, options, out);
        },
        out.outcome, &status);
    return out;
}

#ifdef PELLUX_TEST_HOOKS
// Only the tests and fuzz targets read bytes that have no file; a build for use holds none.
ReadDocument parse_xml(std::string bytes, const std::string& name, const ReadOptions& options) {
    ReadDocument out;
    out.doc = parse_bytes(std::move(bytes), name, options, out);
    if (!out.doc)
        out.outcome = last_parse_failure();
    return out;
}
#endif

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
    XmlText(xmlCatalogResolve(nullptr, reinterpret_cast<const xmlChar*>("pellux-catalog-lookup")));
    xmlSetStructuredErrorFunc(structured_context, structured);
#endif
}

} // namespace pellux
