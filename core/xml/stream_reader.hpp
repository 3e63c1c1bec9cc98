// Reading a document as a stream of the parser's events, building no tree but the subtrees
// a reading asks for: a run that needs a few elements of each object reads it in about half
// the time of the whole tree, and in memory that does not grow with the file.
#pragma once

#include "core/base/result.hpp"
#include "core/xml/element_lines.hpp"
#include "core/xml/xml_handles.hpp"
#include "core/xml/xml_io.hpp"

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace pellux {

// An element's name as the parser gives it.
struct StreamName {
    const xmlChar* localname = nullptr;
    const xmlChar* prefix = nullptr; // null when the name has none
    const xmlChar* uri = nullptr;    // its namespace; null when it is in none

    // Whether this is `name` in no namespace, as an XPath name test without a prefix takes it.
    // Inline, and the first byte first: a reading asks it of every element for several names.
    bool named(const char* name) const {
        return uri == nullptr && prefix == nullptr && localname[0] == to_xml(name)[0] &&
               std::strcmp(reinterpret_cast<const char*>(localname), name) == 0;
    }
    // Whether the element's name in the tree is `name`, as find_child compares it (a prefix
    // the document declares is not part of it, one it never declared is).
    bool tree_named(const char* name) const;
};

// One element as the stream meets it, when its start tag has been read. Only elements of the
// document's own text come: never those of an entity's replacement text, which the tree
// holds below an entity reference, where no selection of the tools looks.
struct StreamElement {
    StreamName name;
    StreamName parent; // all null for the root element
    int attribute_count = 0;
    const xmlChar** attributes = nullptr; // localname, prefix, URI, value, end: five per attribute
    int namespace_count = 0;              // the namespaces it declares
    const xmlChar** namespaces = nullptr; // prefix (null for none) and URI: two per declaration
    size_t depth = 0;                     // 1 for the root element
    // The line on which the parser finished its start tag: the line the tree reading gives the
    // element with its true lines (ElementLines::of).
    long line = 0;
    xmlDoc* doc = nullptr; // the read's document: its DTD and the kept elements
    // The element as built, when it lies inside a subtree being built; null otherwise.
    xmlNode* node = nullptr;

    bool named(const char* wanted) const { return name.named(wanted); }
    // The index of the attribute `wanted` without a prefix (as an XPath name test takes it),
    // or -1 when the element has none.
    int attribute(const char* wanted) const;
    // The value of attribute `index` as node_content gives it for the attribute in the tree
    // (the replacement text of its entity references included).
    std::string attribute_value(int index) const;
    // Whether the parser made a copy of the value of attribute `index` (with entity references
    // or normalized white space in it), of which the tree builder makes nodes; else the value
    // is one text node, as it stands.
    bool attribute_copied(int index) const;
    // The attribute `index` as the tree builder builds the nodes of a copied value (in no
    // element, belonging to `doc`).
    XmlNode attribute_node(int index) const;
};

// What is built of an element that started outside a subtree being built.
enum class Build {
    // Nothing; its child elements are asked for in turn.
    NONE,
    // Its subtree, as the tree reading would build it, handed to StreamReading::built when it
    // is complete and freed after that.
    SUBTREE,
    // The element in the document (the root, or the child of a kept element), with its
    // attributes, comments, processing instructions and entity references but no text; its
    // child elements are asked for in turn. What is kept is there for StreamReading::finished.
    KEEP,
    // The element and its whole subtree in the document, where KEEP could keep it.
    KEEP_SUBTREE,
};

// What a streaming read is asked for. The callbacks come in document order, on the thread
// that reads.
class StreamReading {
  public:
    virtual ~StreamReading() = default;

    // Whether the reading asked to be left to the tree reading.
    bool leaves_to_tree() const { return leaves_; }

    // An element has started. Outside a subtree being built, the answer says what is built of
    // it (KEEP and KEEP_SUBTREE count as NONE where the parent is not kept); inside one, the
    // element is built whatever the answer.
    virtual Build started(const StreamElement& element) = 0;

    // The subtree that started() asked for is complete. `root` belongs to the read's
    // document and hangs below a parent of no document order (an element that declares the
    // namespaces in scope around it); it and the nodes started() was shown inside it are freed
    // after the call.
    virtual void built(xmlNode*) {}

    // The document was read whole and is well-formed: `doc` holds the kept elements (under
    // its root element, when that was kept), and the comments and processing instructions
    // outside the root element and in the internal subset. It is freed after the call.
    virtual void finished(xmlDoc*) {}

    // What a reading that follows the document's text (the walk of its saved form) is shown
    // besides: the bytes about to be parsed, when they are parsed from memory (before any
    // other call), and, outside the subtrees being built, each element's end (not that of a
    // subtree's root: built() comes instead) and the nodes but elements, as the parser meets
    // them (text may come in several runs). The comments and processing instructions outside
    // the root element and in the internal subset come too, with `depth` 0 (they are built).
    virtual void parsing(std::string_view /*bytes*/) {}
    virtual void ended(const StreamName& /*name*/, size_t /*depth*/) {}
    virtual void text(const xmlChar* /*text*/, int /*length*/) {}
    virtual void cdata(const xmlChar* /*text*/, int /*length*/) {}
    virtual void comment(const xmlChar* /*text*/, size_t /*depth*/) {}
    virtual void instruction(const xmlChar* /*target*/, const xmlChar* /*data*/, size_t /*depth*/) {
    }
    virtual void reference(const xmlChar* /*name*/) {}

  protected:
    // The reading cannot go on (the document is one it cannot take): from its current call
    // on, the stream stops and gives USE_TREE.
    void leave_to_tree() { leaves_ = true; }

  private:
    bool leaves_ = false;
};

// How a streaming read that did not fail ended. One that fails (the document could not be
// read or parsed, as the tree reading fails on it: the same messages, the same reason) gives
// the reason instead.
enum class StreamOutcome {
    // The document is well-formed and every element was shown.
    READ,
    // The document holds what only the tree reading gives as it is (declared attribute types
    // and defaults, xml:id attributes, a text too long for one node): the caller reads it as
    // a tree instead and drops what this read reported. What the reading was shown is void.
    USE_TREE,
};

// What a streaming read found of its file besides, as read_xml finds it (see ReadDocument).
struct StreamedFile {
    std::string bytes; // with Keep::BYTES, the bytes parsed, when the file was read whole
    std::optional<FileStamp> stamp;
    bool cut_short = false;
    // The read's document, when it was read: its declarations (the entities with the nodes
    // of their text, as the tree reading parses them) and the elements the reading kept.
    XmlDoc doc;
};

// Reads the file named `path` as read_xml reads it with `options` (the same name rules,
// options, messages and reason of a failure; read whole and parsed from memory where
// `options.keep` keeps its bytes, Keep::SPANS counting as Keep::BYTES; true_lines and around
// are the stream's), showing `reading` the document's elements; with `lines`, the true lines
// past 65535 of the built subtrees' elements are noted there, as read_xml notes them (valid
// while the elements live). `options.context` is the parser context to read through (not
// null). With `file`, what the read found of the file goes there when the document is read.
// Standard input ("-") cannot be read twice, so it is read as a tree would be only by the
// tree reading: it gives USE_TREE at once. Throws std::bad_alloc when the parser runs out of
// memory.
Expected<StreamOutcome> stream_xml_in(const std::string& path, const ReadOptions& options,
                                      ElementLines* lines, StreamReading& reading,
                                      StreamedFile* file = nullptr);

#ifdef PELLUX_TEST_HOOKS
// As stream_xml_in, on `bytes` named `name`, as parse_xml reads them.
Expected<StreamOutcome> stream_xml_memory(std::string_view bytes, const std::string& name,
                                          const ReadOptions& options, ElementLines* lines,
                                          StreamReading& reading);
// (Only in the builds with the tests: no program reads bytes that have no file.)
#endif

} // namespace pellux
