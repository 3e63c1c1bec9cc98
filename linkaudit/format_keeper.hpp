// Write-back that keeps a target's own bytes (--keep-format): only the elements that an update
// or a recoding replaced are written anew, each in the place of its old bytes.
#pragma once

#include "core/xml/source_offsets.hpp"
#include "core/xml/xml_handles.hpp"
#include "linkaudit/layout.hpp"
#include "linkaudit/update.hpp"

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace pellux::linkaudit {

// What --keep-format leaves out when it compares an element with its replacement: text of
// white space only (blank_text) among the children of an element that has an element child
// (the indentation a copy brings from its source).
bool has_element_child(const xmlNode* node);
bool blank_text(const xmlNode* text);

// Watches the replacements made in one target (handed to its resolution as the
// ReplacementObserver of every replace_node) and makes the bytes to write from them.
class FormatKeeper final : public ReplacementObserver {
  public:
    // For `doc`, read with its spans into `offsets` (both must outlive the keeper).
    FormatKeeper(xmlDoc* doc, const SourceOffsets& offsets);
    FormatKeeper(const FormatKeeper&) = delete;
    FormatKeeper& operator=(const FormatKeeper&) = delete;

    // True when `old` (in the keeper's document) and `replacement` differ at most in
    // white-space text between elements, so that no copy is made; the replacement is
    // remembered (it must outlive the keeper's outcome()) in case the whole document is
    // written after all. False otherwise, and for nodes of any other document.
    bool leaves_in_place(xmlNode* old, xmlNode* replacement) override;

    // Notes that `inserted` (null when old is only removed) stands beside `old`, before old is
    // unlinked; does nothing for nodes of any other document.
    void replaced(xmlNode* old, xmlNode* inserted) override;

    // Keeps `node` (in no document) alive as long as the keeper: a replacement that the
    // keeper leaves out may be made from it at the end.
    void hold(XmlNode node) override;

    struct Outcome {
        enum Kind {
            UNCHANGED, // no replaced element differs but in white space between elements,
                       // or nothing was replaced at all
            SPLICED,   // `bytes` are the original bytes with the changed elements written anew
            WHOLE,     // splicing is not safe here for the reason in `reason`
        } kind = UNCHANGED;
        std::string bytes;
        std::string reason;
        // For spliced bytes, in order: each original span written anew and the length of
        // the bytes that stand in its place.
        struct Splice {
            ByteSpan original;
            size_t written = 0;
        };
        std::vector<Splice> splices;
    };

    // What to write back for the document as the replacements have left it. For a whole
    // write the replacements left out are made first, so the document is then the one the
    // tool writes without --keep-format (see exact()). Call it once, last.
    Outcome outcome();

    // False when an element was replaced inside one left in place: a whole write then differs
    // from the one without --keep-format in white space between elements inside replaced
    // elements.
    bool exact() const { return exact_; }

  private:
    // One place in the original bytes whose element was replaced, and what stands there now.
    struct Site {
        ByteSpan span;
        XmlNode original; // a copy of the element read there; null when replacements
                          // inside it had changed it first
        xmlNode* current; // null once removed
        Layout layout;    // how the element read there laid out its children
    };
    struct Pending {
        xmlNode* old;
        xmlNode* replacement;
    };

    void give_up(const char* reason);
    bool inside_current(const xmlNode* node) const;
    bool inside_pending(const xmlNode* node) const;
    void drop_pending_within(const xmlNode* node);
    void complete_whole_write();

    // Every lookup below is by node or by place, never a scan of the earlier entries: a file
    // of hundreds of thousands of references costs one pass over its replacements.
    xmlDoc* doc_;
    const SourceOffsets& offsets_;
    std::vector<Site> sites_;          // a site taken into a later one stays, out of site_at_
    std::map<size_t, size_t> site_at_; // where a site not taken begins -> its index
    std::unordered_map<const xmlNode*, size_t> current_; // a site's current node -> its index
    std::vector<Pending> pending_; // replacements left out, in order (old null: made void)
    std::unordered_map<const xmlNode*, size_t> pending_at_; // a left-out old -> its index
    Result safe_; // whether splicing is safe: fails with why not
    bool exact_ = true;
    bool replaced_any_ = false; // whether replace_node made any replacement
    std::vector<XmlNode> held_; // what replacements left out may still copy from
};

} // namespace pellux::linkaudit
