// What checking one target finds, as data: the workers make it, the committer renders it
// (as text today; other renderers read the same fields).
#pragma once

#include "core/base/file_system.hpp"
#include "linkaudit/code_pool.hpp"
#include "linkaudit/identity.hpp"
#include "linkaudit/publication_tree.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellux::linkaudit {

enum class Resolution {
    VALID,    // matched at least one registered address
    INVALID,  // matched none and has been reported
    FAIL,     // matched none, was reported, and -F ends the run
    EXCLUDED, // its code matches an --exclude pattern: not checked
};

// Why a reference is invalid (linkaudit/reasons.hpp has a row of what each says), in the order
// of that table.
enum class Reason {
    UNKNOWN_CODE,                // no object of the code is registered
    UNREGISTERED_ISSUE,          // the code is, but not the issue the reference names
    UNREGISTERED_LANGUAGE,       // the code (and issue) is, but not the language
    UNKNOWN_PUBLICATION,         // no such external publication in the -e file
    GRAPHIC_MISSING,             // no file of the ICN's name, beside the target or on the paths
    GRAPHIC_ENTITY_FILE_MISSING, // the file that the ICN's entity declares is not there
    INTERNAL_UNKNOWN_ID,         // no element of the document has the id
    INTERNAL_WRONG_TYPE,         // the element with the id is not of the target type
    FRAGMENT_UNKNOWN_ID,         // no registered object the reference matches holds the id
    APPLICABILITY_UNKNOWN_ID,    // no element of the document has the id
    APPLICABILITY_WRONG_ELEMENT, // the element with the id is no applic or applicRef
    COMMENT_UNREGISTERED,        // no comment of the code is registered
};

enum class FindingType {
    INVALID_REFERENCE,  // matched no registered address
    UPDATED_REFERENCE,  // its address items were refreshed from a match (-u)
    RECODED_REFERENCE,  // it was turned into a reference to the -m object
    REPINNED_REFERENCE, // --repin pointed it at another registered issue of its code
};

// One thing found in a target, in the order it was found.
struct Finding {
    FindingType type = FindingType::INVALID_REFERENCE;
    Kind kind = Kind::NONE;
    // INVALID: the code reported (no issue and no language part); UPDATED: the code that
    // matched; RECODED: the code the reference now has.
    std::string code;
    // INVALID: the code as compared, with the issue and language parts the reference has;
    // REPINNED: the issue it names now.
    std::string full_code;
    bool with_issue = false;    // INVALID: whether the reference names an issue
    bool with_language = false; // INVALID: whether the reference names a language
    long line = 0;              // INVALID: the line of the reference
    // INVALID: the issue ("001-00") and language ("en-US") the reference names, when the
    // comparison takes them; REPINNED: the issue it named before.
    std::optional<std::string> issue;
    std::optional<std::string> language;
    bool known = false; // INVALID: in the --baseline, so not reported (set by the committer)
    // The kinds that --check adds know their reason when they find it, and what it names
    // besides the code: the file an entity declares, the element found at an id, the id of a
    // fragment (detail); the target type, or the kind word of a fragment's module (type_name).
    std::optional<Reason> reason;
    std::string detail;
    std::string type_name;
};

// A reference that needs the complete registry, recorded with its line: a fragment of a
// module (identity of the module reference and the fragment's id) or a comment reference.
struct PendingReference {
    ReferenceIdentity id;
    std::string fragment; // empty for a comment reference
    long line = 0;
};

// The pending references of one document, in the order added, kept in a few bytes each (its
// codes, issue, language and fragment one after another, a module's reported code as the size
// of the compared one it begins): they wait with their record for the complete registry.
class PendingReferences {
  public:
    void add(const PendingReference& ref);
    // Frees the room kept for more.
    void shrink() { packed_.shrink_to_fit(); }
    size_t size() const { return count_; }
    // The references, built afresh.
    std::vector<PendingReference> all() const;

  private:
    std::string packed_;
    size_t count_ = 0;
};

// A graphic a document cites and a file of it that was found.
struct FoundGraphic {
    std::string icn;
    std::string file; // named as the graphics index names it, beside the document's name
};

// What checking the kinds that --check adds found in one document: the findings that the
// document alone decides, in document order, and the references that the registry decides.
struct KindScan {
    std::vector<Finding> findings;
    PendingReferences pending;
    size_t references = 0; // references decided by the document alone
    // --closure: the files found of its valid graphics, in document order, each once.
    std::vector<FoundGraphic> graphics;
};

// The references of one object as recorded when it is read: all that resolving and reporting
// them needs (identity, kind, switches, line), so the object need not be read again. Held
// compactly, as the records of a whole CSDB wait together for the registry to be complete: a
// small entry per reference, whose codes (and, in update mode, item forms) are numbers into a
// pool. A record fills a pool of its own as it is made (on a worker); the committer moves it
// into the run's pool (intern), where each distinct code of the CSDB is kept once.
class RecordedReferences {
  public:
    RecordedReferences();
    RecordedReferences(RecordedReferences&&) noexcept;
    RecordedReferences& operator=(RecordedReferences&&) noexcept;
    ~RecordedReferences();

    void add(const ReferenceIdentity& id, long line);
    // The same in update mode, with the forms (see item_forms_by_slot) of the address items
    // an update would replace in the reference, whose slots are `item_mask`: each slot of the
    // mask has its form. Each form is kept by itself, so that the records share the forms of
    // the items they name with each other and with the registry.
    void add(const ReferenceIdentity& id, long line, uint8_t item_mask,
             const std::array<std::optional<std::string>, 5>& item_forms);
    // Frees the room kept for more references.
    void shrink();
    // Keeps the record's texts in `pool` from now on (each once there), giving up its own:
    // `pool` must outlive the record, and nothing may intern into it while another thread
    // reads a record of it.
    void intern(CodePool& pool);

    // The code and language of the recorded object's own address (see TargetReport::citing).
    void set_citing(const std::string& citing);
    std::string citing() const;

    // What the kinds that --check adds found in the same read.
    KindScan& kinds();
    const KindScan& kinds() const;

    size_t size() const { return entries_.size(); }
    // The identity of reference `i` (in the order added), built afresh.
    ReferenceIdentity identity(size_t i) const;
    long line(size_t i) const;
    // Update mode: the slots and the forms of reference i's address items, as added (every
    // reference of a record is added with its items, or none is).
    uint8_t item_mask(size_t i) const { return more_->items[i].mask; }
    // The form of reference i's item in `slot`, one of its mask's.
    std::string_view item_form(size_t i, size_t slot) const;

  private:
    // 16 bytes: a record of ten references is 160 bytes. A line or an issue part too large for
    // its field is kept in `more_->wide`, whose place the line field then holds (WIDE).
    struct Entry {
        uint32_t line;
        uint32_t code; // the compared code's number
        // The reported code: its size when it begins the compared one (BARE_IN_CODE), as it
        // does for data and publication modules, else its number.
        uint32_t bare;
        // The size of the issue part ("_001-00") that follows the reported code in the
        // compared one; what follows it there is the language part.
        uint16_t issue_size;
        uint8_t kind;
        uint8_t flags;
    };
    static constexpr uint8_t WITH_ISSUE = 1;
    static constexpr uint8_t WITH_LANGUAGE = 2;
    static constexpr uint8_t OLDER = 4; // written in the older vocabulary
    static constexpr uint8_t BARE_IN_CODE = 8;
    static constexpr uint8_t WIDE = 16;
    // Update mode, per reference: the slots of its items, and where the numbers of their
    // forms begin in More::forms (one a slot of the mask, in slot order).
    struct Items {
        uint32_t forms;
        uint8_t mask;
    };
    struct Wide {
        long line;
        uint32_t issue_size;
    };
    // What few records have, kept apart so that the others do without its room.
    struct More {
        std::vector<Items> items; // empty unless added with items
        std::vector<uint32_t> forms;
        std::vector<Wide> wide;
        std::unique_ptr<KindScan> kinds; // null while nothing is found
    };
    More& more();
    uint32_t issue_size(const Entry& entry) const;
    static constexpr uint32_t NO_CITING = UINT32_MAX;

    std::unique_ptr<CodePool> own_; // until intern
    const CodePool* pool_;          // own_, or the run's
    std::vector<Entry> entries_;
    uint32_t citing_ = NO_CITING;
    std::unique_ptr<More> more_; // null while nothing needs it
};

// A query run: one reference of a target and the registry entries it matches (their
// positions, ascending; none when it is invalid). Checking and the queries read the same
// matches, found by the one walk of the resolver.
struct ResolvedReference {
    ReferenceIdentity id;
    long line = 0;
    std::vector<uint32_t> cited;
    // An invalid reference of a kind that --check adds: its finding, which holds its reason.
    std::optional<Finding> found;
};

// The result of checking one target.
struct TargetReport {
    std::string path;
    // When findings need fingerprints: the code and language of the target's own address
    // (without its issue); empty for an object without one.
    std::string citing;
    bool checked = false; // read and checked (an unreadable target is skipped silently)
    std::vector<Finding> findings;
    Resolution resolution = Resolution::VALID; // FAIL: -F ends the run after this target
    std::string parser_messages;               // libxml2's, from reading the -m object
    size_t references = 0;                     // reference elements resolved
    size_t excluded = 0;                       // reference elements left out (--exclude)
    // Why the target could not be read (the system's or libxml2's words), when it could not.
    std::optional<std::string> unreadable;
    // Update mode: the bytes to write back (nullopt when the document cannot be encoded)
    // and whether the file holds them already.
    std::optional<std::string> bytes;
    bool unchanged = false;
    // Update mode: the file as it was read, which it must still be when it is replaced (an
    // edit saved meanwhile is not overwritten), and whether its document ended before its
    // last byte (then it is not written: the rest would be lost).
    std::optional<FileStamp> read_as;
    bool cut_short = false;
    // --keep-format: why the target is written in full after all (nullopt when it is not).
    std::optional<std::string> rewritten_whole;
    // --dry-run: the unified diff of what its write would change (empty when nothing).
    std::string diff;
    // Update mode: why the target must not be written at all (its bytes are then not made);
    // nullopt when it may be.
    std::optional<std::string> unwritable;
    // A query run: every reference in document order with what it matched, and for --graph
    // the lines that show them, rendered by the worker.
    std::vector<ResolvedReference> resolved;
    std::string graph_lines;
    // --closure: the files of the target's valid graphics (KindScan::graphics).
    std::vector<FoundGraphic> graphics;
    // The html report of a run that writes nothing: the target's publication tree, when it
    // is a publication module (drawn by the worker, as the registry is complete).
    std::optional<PublicationTree> tree;
};

} // namespace pellux::linkaudit
