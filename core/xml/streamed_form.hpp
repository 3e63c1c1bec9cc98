// Telling, as a stream passes (core/xml/stream_reader.hpp), whether a document's bytes are what
// serialize_document writes for its tree: the walk of core/xml/saved_form made piece by piece,
// over the parser's events and the subtrees that are built, so that an update run knows
// without the tree that a file is left as it is unless a reference changes.
#pragma once

#include "core/xml/saved_form.hpp"
#include "core/xml/stream_reader.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellux {

class StreamedForm {
  public:
    enum class Verdict {
        SAME,        // so far (at the end: the bytes are the serializer's)
        DIFFERS,     // the serializer would write other bytes
        CANNOT_TELL, // the walk cannot tell (see written_as): the tree must decide
    };

    // The calls of a StreamReading, in the same order. `subtree`: the element's subtree is
    // built, and comes to built() instead of its other calls.
    void parsing(std::string_view bytes);
    void started(const StreamElement& element, bool subtree);
    void built(const xmlNode* root);
    void ended(const StreamName& name, size_t depth);
    void text(const xmlChar* text, int length);
    void cdata(const xmlChar* text, int length);
    void comment(const xmlChar* text, size_t depth);
    void instruction(const xmlChar* target, const xmlChar* data, size_t depth);
    void reference(const xmlChar* name);

    // Once the document was read whole, the verdict on all of it.
    Verdict verdict() const;
    // The verdict on what was met so far.
    Verdict so_far() const { return verdict_; }

  private:
    // What the walk found for the bytes it just took: `same`, or where it cannot tell.
    void judge(bool same);
    void cannot_tell();
    // The innermost open element has a child: its start tag ends. False when the walk is over.
    bool child_comes();
    bool take_name(const StreamName& name);
    bool take_start_tag(const StreamElement& element);
    // The end of the root element: what the serializer writes after it.
    void root_ended();
    // A comment or processing instruction outside the root element, as the serializer writes
    // it.
    void outside_root(std::string_view node);

    std::optional<SavedFormCursor> at_;
    Verdict verdict_ = Verdict::SAME;
    std::string after_; // what follows the root element
    bool root_done_ = false;
    // Per element open outside the built subtrees: whether it has a child yet.
    std::vector<bool> open_;
    size_t subtree_depth_ = 0; // of the subtree being built
    bool after_cdata_ = false; // the last node was a CDATA section (the next one would join it)
};

} // namespace pellux
