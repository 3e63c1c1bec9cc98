// The codes of references read from a stream, with no subtree built: each value of a
// reference's code is taken from the events below it as the stream shows them, where the tree
// builders (build_dm_ref_code, build_pm_ref_code, build_comment_ref_code) look it up in the
// reference's subtree. Building, looking through and freeing each reference's subtree was about
// a third of what the reference lister did per object.
#pragma once

#include "core/csdb/codes.hpp"
#include "core/xml/stream_reader.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace pellux {

// The code of an infoEntityRef element as build_icn_ref_code builds it from the element.
std::string streamed_icn_code(const StreamElement& ref);

// The references whose start tags a reading met and whose ends it has not yet met, each
// gathering the values of its code. The reading shows it every event of the document's own
// text, in order (any number of references may be open at once, one inside another): each
// element's start, before begin() for that element; text, CDATA and entity references; and
// each element's end, where the reference that ends there gives its code.
class StreamedCodes {
  public:
    explicit StreamedCodes(bool omit_issue) : omit_issue_(omit_issue) {}

    void started(const StreamElement& element);
    // `element` is a reference of `kind`; `slot` is given back with its code.
    void begin(const StreamElement& element, CodeKind kind, size_t slot);
    // (Most text lies outside the values read from text: no call for it.)
    void text(const xmlChar* text, int length) {
        if (!captures_.empty())
            append_text(text, length);
    }
    void reference(const xmlChar* name) {
        if (!captures_.empty())
            append_entity(name);
    }
    // The element at `depth` has ended: done(slot, code) for the reference that ends there.
    template <typename Done> void ended(size_t depth, Done&& done) {
        if (pending_.empty())
            return;
        close(depth);
        if (pending_.back().depth == depth) {
            std::string code;
            compose_reference_code(code, pending_.back().kind, pending_.back().values, omit_issue_);
            size_t slot = pending_.back().slot;
            pending_.pop_back();
            done(slot, std::move(code));
        }
    }

  private:
    struct Pending {
        CodeKind kind;
        size_t depth; // the reference's
        size_t slot;
        CodeValues values;
        size_t open[PART_COUNT] = {}; // the depth of each part's element while it is open
    };
    // A value read from an element's text: the reference (its place in pending_), the value,
    // and the depth of the element.
    struct Capture {
        size_t pending;
        size_t value;
        size_t depth;
    };

    void close(size_t depth);
    void append_text(const xmlChar* text, int length);
    void append_entity(const xmlChar* name);

    const bool omit_issue_;
    xmlDoc* doc_ = nullptr; // the read's document, whose entities the text refers to
    std::vector<Pending> pending_;
    std::vector<Capture> captures_;
};

} // namespace pellux
