#include "linkaudit/target_file.hpp"

#include "core/base/file_system.hpp"
#include "core/run/output.hpp"
#include "core/xml/saved_form.hpp"
#include "core/xml/xml_io.hpp"

#include <libxml/hash.h>
#include <libxml/tree.h>
#include <libxml/valid.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace pellux::linkaudit {
namespace {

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
        return serialize_document(doc, out);

    static const char* const mark_text = "pellux-linkaudit notations end here 7f3a91c2";
    xmlNode* mark = xmlNewDocComment(doc, to_xml(mark_text));
    if (mark == nullptr)
        return serialize_document(doc, out);
    auto* subset = reinterpret_cast<xmlNode*>(dtd);
    if (subset->children != nullptr)
        xmlAddPrevSibling(subset->children, mark);
    else
        xmlAddChild(subset, mark);
    bool ok = serialize_document(doc, out);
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
        return serialize_document(doc, out);
    out.replace(at - scanned.size(), scanned.size() + marker.size(), sorted);
    return true;
}

} // namespace

namespace {

// Whether libxml2's own serialization of `doc` is the target's: no notations to sort.
bool serialized_as_saved(xmlDoc* doc) {
    xmlDtd* dtd = doc != nullptr ? doc->intSubset : nullptr;
    return dtd == nullptr || dtd->notations == nullptr ||
           xmlHashSize(static_cast<xmlHashTable*>(dtd->notations)) < 2;
}

} // namespace

bool serialize_target(xmlDoc* doc, std::string& out) {
    if (serialized_as_saved(doc))
        return serialize_document(doc, out);
    return serialize_with_sorted_notations(doc, doc->intSubset, out);
}

bool walked_as_target(xmlDoc* doc, std::string_view bytes) {
    xmlNode* root = xmlDocGetRootElement(doc);
    if (root == nullptr)
        return false;
    // The serializer writes an XHTML document otherwise.
    xmlDtd* dtd = xmlGetIntSubset(doc);
    if (dtd != nullptr && xmlIsXHTML(dtd->SystemID, dtd->ExternalID) == 1)
        return false;
    // What stands around the root element (declaration, DOCTYPE, comments, processing
    // instructions) is what the serializer writes with a mark in the root's place.
    static const char* const mark_text = "pellux-linkaudit root element here 5d1e0b47";
    XmlNode mark(xmlNewDocComment(doc, to_xml(mark_text)));
    if (!mark)
        return false;
    xmlReplaceNode(root, mark.get());
    std::string around;
    bool serialized = serialize_target(doc, around);
    xmlReplaceNode(mark.get(), root);
    if (!serialized)
        return false;
    const std::string marker = std::string("<!--") + mark_text + "-->";
    size_t at = around.find(marker);
    if (at == std::string::npos || around.find(marker, at + 1) != std::string::npos)
        return false;
    std::string_view before = std::string_view(around).substr(0, at);
    std::string_view after = std::string_view(around).substr(at + marker.size());
    if (bytes.size() < before.size() + after.size() || bytes.substr(0, before.size()) != before ||
        bytes.substr(bytes.size() - after.size()) != after)
        return false;
    return written_as(root,
                      bytes.substr(before.size(), bytes.size() - before.size() - after.size()));
}

// Both compare only a regular file, opened without waiting: something else put in its place
// (a FIFO) must not stall the run.
bool file_holds_target(xmlDoc* doc, const std::string& path) {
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
    return read && bytes_hold_target(doc, bytes);
}

bool bytes_hold_target(xmlDoc* doc, std::string_view bytes) {
    // The walk answers for most targets at a fraction of the serializer's cost; where it
    // cannot say the bytes are the same, the serializer decides.
    if (walked_as_target(doc, bytes))
        return true;
    if (serialized_as_saved(doc))
        return serializes_to(doc, bytes);
    std::string data;
    return serialize_target(doc, data) && data == bytes;
}

Result write_standard_output(const std::string& data) {
    StandardStreams& streams = StandardStreams::get();
    streams.out(data);
    if (streams.flush())
        return {};
    // Reported as this target's failed write, not again when the run ends.
    Result failed = Result::failed(streams.output_error());
    streams.forget_output_error();
    return failed;
}

bool file_holds(const std::string& path, const std::string& data) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    bool same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                static_cast<size_t>(st.st_size) == data.size();
    // Compared block by block, so a file that differs early costs little.
    char block[65536];
    size_t at = 0;
    while (same) {
        ssize_t got = read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            same = got == 0 && at == data.size();
            break;
        }
        auto n = static_cast<size_t>(got);
        same = at + n <= data.size() && data.compare(at, n, block, n) == 0;
        at += n;
    }
    close(fd);
    return same;
}

} // namespace pellux::linkaudit
