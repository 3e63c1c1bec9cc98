#include "core/xml/serialize.hpp"

#include "core/base/file_system.hpp"
#include "core/xml/encoding.hpp"
#include "core/xml/saved_form.hpp"

#include <libxml/hash.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <libxml/xmlsave.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace pellux {
namespace {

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

// Serializes `doc` into `out` exactly as xmlSaveFile would write it (the document's own
// encoding, no formatting); false when the encoding is unknown, the output fails, or the
// result could not be read back because its encoding cannot be told from its first bytes.
bool save_file_form(xmlDoc* doc, std::string& out) {
    out.clear();
    return save_through(doc, append_output, &out) && readable_again(out);
}

// Whether save_file_form would give exactly `bytes` (false too where it would fail); stops at
// the first block that differs, so a document that differs early costs little.
bool save_file_form_is(xmlDoc* doc, std::string_view bytes) {
    Comparison comparison{bytes};
    bool saved = save_through(doc, compare_output, &comparison);
    return !comparison.differs && comparison.at == bytes.size() && saved && readable_again(bytes);
}

std::vector<xmlNotation*> notations_of(xmlDtd* dtd) {
    std::vector<xmlNotation*> found;
    auto table = static_cast<xmlHashTable*>(dtd->notations);
    xmlHashScan(
        table,
        [](void* payload, void* data, const xmlChar*) {
            static_cast<std::vector<xmlNotation*>*>(data)->push_back(
                static_cast<xmlNotation*>(payload));
        },
        &found);
    return found;
}

// The declarations as libxml2's serializer writes them, in the given order.
std::string dump_notations(const std::vector<xmlNotation*>& notations) {
    XmlBuffer buffer(xmlBufferCreate());
    if (!buffer)
        return {};
    for (xmlNotation* notation : notations)
        xmlDumpNotationDecl(buffer.get(), notation);
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                       static_cast<size_t>(xmlBufferLength(buffer.get())));
}

// The serializer writes the notations first thing in the internal subset, before its
// children. A comment put in as the first child marks where they end; the block before the
// mark is checked to be exactly the declarations in scan order (so the document's encoding
// wrote them as the UTF-8 they are) before it is replaced. Anything unexpected keeps
// libxml2's own output.
bool serialize_with_sorted_notations(xmlDoc* doc, xmlDtd* dtd, std::string& out) {
    std::vector<xmlNotation*> notations = notations_of(dtd);
    std::string scanned = dump_notations(notations);
    std::sort(notations.begin(), notations.end(), [](xmlNotation* a, xmlNotation* b) {
        return std::strcmp(reinterpret_cast<const char*>(a->name),
                           reinterpret_cast<const char*>(b->name)) < 0;
    });
    std::string sorted = dump_notations(notations);
    if (scanned == sorted || scanned.size() != sorted.size())
        return save_file_form(doc, out);

    static const char* const mark_text = "pellux-linkaudit notations end here 7f3a91c2";
    xmlNode* mark = xmlNewDocComment(doc, to_xml(mark_text));
    if (mark == nullptr)
        return save_file_form(doc, out);
    auto* subset = reinterpret_cast<xmlNode*>(dtd);
    if (subset->children != nullptr)
        xmlAddPrevSibling(subset->children, mark);
    else
        xmlAddChild(subset, mark);
    bool ok = save_file_form(doc, out);
    xmlUnlinkNode(mark);
    XmlNode discard(mark);
    if (!ok)
        return false;

    const std::string marker = std::string("<!--") + mark_text + "-->";
    size_t at = out.find(marker);
    bool usable = at != std::string::npos && out.find(marker, at + 1) == std::string::npos &&
                  at >= scanned.size() &&
                  out.compare(at - scanned.size(), scanned.size(), scanned) == 0;
    if (!usable)
        return save_file_form(doc, out);
    out.replace(at - scanned.size(), scanned.size() + marker.size(), sorted);
    return true;
}

// Whether libxml2's own serialization of `doc` is the tools' form: no notations to sort.
bool serialized_as_saved(xmlDoc* doc) {
    xmlDtd* dtd = doc != nullptr ? doc->intSubset : nullptr;
    return dtd == nullptr || dtd->notations == nullptr ||
           xmlHashSize(static_cast<xmlHashTable*>(dtd->notations)) < 2;
}

} // namespace

Result serialize_document(xmlDoc* doc, std::string& out) {
    bool saved = serialized_as_saved(doc)
                     ? save_file_form(doc, out)
                     : serialize_with_sorted_notations(doc, doc->intSubset, out);
    if (!saved)
        return Result::failed(CANNOT_BE_ENCODED);
    return {};
}

std::optional<SavedAround> saved_around_root(xmlDoc* doc) {
    xmlNode* root = xmlDocGetRootElement(doc);
    // The serializer writes an XHTML document otherwise.
    xmlDtd* dtd = xmlGetIntSubset(doc);
    if (dtd != nullptr && xmlIsXHTML(dtd->SystemID, dtd->ExternalID) == 1)
        return std::nullopt;
    // What stands around the root element (declaration, DOCTYPE, comments, processing
    // instructions) is what the serializer writes with a mark in the root's place.
    static const char* const mark_text = "pellux-linkaudit root element here 5d1e0b47";
    XmlNode mark(xmlNewDocComment(doc, to_xml(mark_text)));
    if (!mark)
        return std::nullopt;
    if (root != nullptr)
        xmlReplaceNode(root, mark.get());
    else
        xmlAddChild(reinterpret_cast<xmlNode*>(doc), mark.get());
    std::string around;
    bool serialized = serialize_document(doc, around).ok();
    if (root != nullptr)
        xmlReplaceNode(mark.get(), root);
    else
        xmlUnlinkNode(mark.get());
    if (!serialized)
        return std::nullopt;
    const std::string marker = std::string("<!--") + mark_text + "-->";
    size_t at = around.find(marker);
    if (at == std::string::npos || around.find(marker, at + 1) != std::string::npos)
        return std::nullopt;
    return SavedAround{around.substr(0, at), around.substr(at + marker.size())};
}

bool walked_as_serialized(xmlDoc* doc, std::string_view bytes) {
    xmlNode* root = xmlDocGetRootElement(doc);
    if (root == nullptr)
        return false;
    std::optional<SavedAround> around = saved_around_root(doc);
    if (!around)
        return false;
    const std::string& before = around->before;
    const std::string& after = around->after;
    if (bytes.size() < before.size() + after.size() || bytes.substr(0, before.size()) != before ||
        bytes.substr(bytes.size() - after.size()) != after)
        return false;
    return written_as(root,
                      bytes.substr(before.size(), bytes.size() - before.size() - after.size()));
}

// Only a regular file is compared, opened without waiting: something else put in its place
// (a FIFO) must not stall the run.
bool file_serializes_to(xmlDoc* doc, const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    std::string bytes;
    bool read = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (read) {
        bytes.reserve(static_cast<size_t>(st.st_size));
        read = read_to_end(fd, bytes).ok();
    }
    close(fd);
    return read && serializes_to(doc, bytes);
}

bool serializes_to(xmlDoc* doc, std::string_view bytes) {
    // The walk answers for most targets at a fraction of the serializer's cost; where it
    // cannot say the bytes are the same, the serializer decides.
    if (walked_as_serialized(doc, bytes))
        return true;
    if (serialized_as_saved(doc))
        return save_file_form_is(doc, bytes);
    std::string data;
    return serialize_document(doc, data) && data == bytes;
}

Result serialize_node(xmlDoc* doc, xmlNode* node, const std::string& encoding, std::string& out) {
    out.clear();
    xmlOutputBuffer* buffer = output_to(out, encoding);
    if (buffer == nullptr)
        return Result::failed("the encoding " + encoding + " is not known");
    // Named, the encoding also lets characters outside ASCII be written as they are.
    xmlNodeDumpOutput(buffer, doc, node, 0, 0, encoding.empty() ? "UTF-8" : encoding.c_str());
    if (!close_output(buffer))
        return Result::failed("the element cannot be written in " + encoding);
    return {};
}

} // namespace pellux
