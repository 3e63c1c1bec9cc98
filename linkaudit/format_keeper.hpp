// Write-back that keeps a target's own bytes (--keep-format): only the elements that an update
// or a recoding replaced are written anew, each in the place of its old bytes.
#pragma once

#include "core/source_offsets.hpp"
#include "core/xml_handles.hpp"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace pellux::linkaudit {

class FormatKeeper {
  public:
    // Watches `doc`, read with read_xml_with_offsets into `offsets` (both must outlive the
    // keeper), through its `_private` field, so that replace_node reports every replacement
    // made in it; the keeper stops watching when destroyed.
    FormatKeeper(xmlDoc* doc, const SourceOffsets& offsets);
    ~FormatKeeper();
    FormatKeeper(const FormatKeeper&) = delete;
    FormatKeeper& operator=(const FormatKeeper&) = delete;

    // Called by replace_node before `old` is unlinked and freed, with the node put in its
    // place (null when old is only removed); does nothing when old's document is not watched.
    static void note_replacement(xmlNode* old, xmlNode* inserted);

    struct Outcome {
        enum Kind {
            UNCHANGED, // no replaced element differs but in white space between elements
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

    // What to write back for the document as the replacements have left it.
    Outcome outcome() const;

  private:
    // One place in the original bytes whose element was replaced, and what stands there now.
    struct Site {
        ByteSpan span;
        xmlNode* current;                 // null once removed
        std::optional<std::string> shape; // the original element's; none when not known
    };

    void replaced(xmlNode* old, xmlNode* inserted);
    void give_up(const char* reason);
    bool inside_current(const xmlNode* node) const;
    void forget_current(xmlNode* node);

    xmlDoc* doc_;
    const SourceOffsets& offsets_;
    std::vector<Site> sites_;                            // removed sites have span.end == 0
    std::unordered_map<const xmlNode*, size_t> current_; // a site's current node -> its index
    std::string unsafe_; // why splicing is not safe; empty when it is
};

} // namespace pellux::linkaudit
