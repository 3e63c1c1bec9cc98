/*
 * Packs the references found in a document into little memory and rebuilds them on demand. Pending
 * references go into one byte string, which is written field by field and read back from start to
 * end, so writer and reader must agree on the order. Recorded references become fixed-size entries
 * whose codes are numbers into a pool: the record's own while it is filled, a shared one after
 * intern. References can be added only before intern, because that step gives up the pool they are
 * added to.
 */
#include "linkaudit/findings.hpp"

#include "core/base/varint.hpp"

#include <bit>
#include <stdexcept>
#include <string_view>

namespace pellux::linkaudit {

namespace {

// The bits of a pending reference's first byte after its kind and vocabulary.
enum : unsigned char {
    PENDING_WITH_ISSUE = 1,
    PENDING_WITH_LANGUAGE = 2,
    PENDING_ISSUE = 4,    // it names an issue
    PENDING_LANGUAGE = 8, // and a language
    PENDING_BARE_IN_CODE = 16,
    PENDING_NEGATIVE_LINE = 32,
};

// The size goes first, so a piece may hold any byte and needs no terminator.
void append_piece(std::string& out, std::string_view piece) {
    append_varint(out, piece.size());
    out += piece;
}

// Leaves `at` just past the piece, where the next field begins.
std::string read_piece(const unsigned char*& at) {
    size_t size = read_varint(at);
    std::string piece(reinterpret_cast<const char*>(at), size);
    at += size;
    return piece;
}

} // namespace

// Layout: kind, vocabulary and bits in a byte each, then line, code, bare code, issue if any,
// language if any, fragment. A change here needs the same change in all().
void PendingReferences::add(const PendingReference& ref) {
    const ReferenceIdentity& id = ref.id;
    const bool bare_in_code = id.code.starts_with(id.bare);
    unsigned char bits = (id.switches.with_issue ? PENDING_WITH_ISSUE : 0) |
                         (id.switches.with_language ? PENDING_WITH_LANGUAGE : 0) |
                         (id.issue ? PENDING_ISSUE : 0) | (id.language ? PENDING_LANGUAGE : 0) |
                         (bare_in_code ? PENDING_BARE_IN_CODE : 0) |
                         (ref.line < 0 ? PENDING_NEGATIVE_LINE : 0);
    packed_ += static_cast<char>(id.kind);
    packed_ += static_cast<char>(id.vocabulary);
    packed_ += static_cast<char>(bits);
    // Only the magnitude is written, as the sign is in the bits: -3 is stored as 3. Subtracting as
    // unsigned avoids overflow on the smallest long.
    append_varint(packed_,
                  ref.line < 0 ? 0 - static_cast<size_t>(ref.line) : static_cast<size_t>(ref.line));
    append_piece(packed_, id.code);
    if (bare_in_code)
        append_varint(packed_, id.bare.size());
    else
        append_piece(packed_, id.bare);
    if (id.issue)
        append_piece(packed_, *id.issue);
    if (id.language)
        append_piece(packed_, *id.language);
    append_piece(packed_, ref.fragment);
    ++count_;
}

std::vector<PendingReference> PendingReferences::all() const {
    // The bytes hold no end mark, so count_ decides how many references are read.
    std::vector<PendingReference> refs(count_);
    const auto* at = reinterpret_cast<const unsigned char*>(packed_.data());
    for (PendingReference& ref : refs) {
        ReferenceIdentity& id = ref.id;
        id.kind = static_cast<Kind>(*at++);
        id.vocabulary = static_cast<Vocabulary>(*at++);
        unsigned char bits = *at++;
        id.switches.with_issue = (bits & PENDING_WITH_ISSUE) != 0;
        id.switches.with_language = (bits & PENDING_WITH_LANGUAGE) != 0;
        size_t line = read_varint(at);
        ref.line = (bits & PENDING_NEGATIVE_LINE) != 0 ? -static_cast<long>(line)
                                                       : static_cast<long>(line);
        id.code = read_piece(at);
        // Needs id.code already read: with code "AB_001-00" and a stored size of 2, the bare code
        // is "AB".
        if ((bits & PENDING_BARE_IN_CODE) != 0)
            id.bare = id.code.substr(0, read_varint(at));
        else
            id.bare = read_piece(at);
        if ((bits & PENDING_ISSUE) != 0)
            id.issue = read_piece(at);
        if ((bits & PENDING_LANGUAGE) != 0)
            id.language = read_piece(at);
        ref.fragment = read_piece(at);
    }
    return refs;
}

RecordedReferences::RecordedReferences() : own_(std::make_unique<CodePool>()), pool_(own_.get()) {}
// The pool lives on the heap, so pool_ still points at it after own_ has moved to another record.
RecordedReferences::RecordedReferences(RecordedReferences&&) noexcept = default;
RecordedReferences& RecordedReferences::operator=(RecordedReferences&&) noexcept = default;
RecordedReferences::~RecordedReferences() = default;

RecordedReferences::More& RecordedReferences::more() {
    if (!more_)
        more_ = std::make_unique<More>();
    return *more_;
}

void RecordedReferences::add(const ReferenceIdentity& id, long line) {
    // One more than the issue's length, for the separator before it: "001-00" gives 7. Zero means
    // no issue, so an empty issue (1) stays distinct from none.
    uint32_t issue_size = static_cast<uint32_t>(id.issue ? id.issue->size() + 1 : 0);
    Entry entry{static_cast<uint32_t>(line),
                own_->intern(id.code),
                0,
                static_cast<uint16_t>(issue_size),
                static_cast<uint8_t>(id.kind),
                static_cast<uint8_t>((id.switches.with_issue ? WITH_ISSUE : 0) |
                                     (id.switches.with_language ? WITH_LANGUAGE : 0) |
                                     (id.vocabulary == Vocabulary::OLDER ? OLDER : 0))};
    // The casts above may have cut these values short. Both are then kept whole in `wide`,
    // entry.line becomes the index there, and the entry's own issue_size is no longer read. A
    // negative line also goes this way.
    if (line < 0 || static_cast<unsigned long>(line) > UINT32_MAX || issue_size > UINT16_MAX) {
        std::vector<Wide>& wide = more().wide;
        if (wide.size() >= UINT32_MAX)
            throw std::length_error("too many references");
        entry.flags |= WIDE;
        entry.line = static_cast<uint32_t>(wide.size());
        wide.push_back({line, issue_size});
    }
    // With the flag set, `bare` is a length, otherwise a pool number; every reader must test the
    // flag first. The size limit makes the length fit its field.
    if (id.bare.size() < UINT32_MAX && id.code.compare(0, id.bare.size(), id.bare) == 0) {
        entry.flags |= BARE_IN_CODE;
        entry.bare = static_cast<uint32_t>(id.bare.size());
    } else {
        entry.bare = own_->intern(id.bare);
    }
    entries_.push_back(entry);
}

void RecordedReferences::add(const ReferenceIdentity& id, long line, uint8_t item_mask,
                             const std::array<std::optional<std::string>, 5>& item_forms) {
    // Adds the entry first; its items follow at the same index, which holds only if every
    // reference of the record is added through this overload.
    add(id, line);
    More& more = this->more();
    if (more.forms.size() >= UINT32_MAX - item_forms.size())
        throw std::length_error("too many references");
    more.items.push_back({static_cast<uint32_t>(more.forms.size()), item_mask});
    for (size_t slot = 0; slot < item_forms.size(); ++slot) {
        // A missing form is stored as an empty text rather than skipped, since item_form finds a
        // form by counting the mask's bits.
        if ((item_mask & (1u << slot)) != 0)
            more.forms.push_back(own_->intern(item_forms[slot].value_or("")));
    }
}

// With mask 0b10110 and slot 4, two set bits lie below the slot, so the form is the third of this
// reference's forms. A slot outside the mask would yield another item's form.
std::string_view RecordedReferences::item_form(size_t i, size_t slot) const {
    const Items& items = more_->items[i];
    // The forms of the slots of the mask below `slot` come first.
    auto before = static_cast<uint32_t>(
        std::popcount(static_cast<unsigned>(items.mask & ((1u << slot) - 1))));
    return pool_->text(more_->forms[items.forms + before]);
}

void RecordedReferences::shrink() {
    entries_.shrink_to_fit();
    if (more_) {
        more_->items.shrink_to_fit();
        more_->forms.shrink_to_fit();
        more_->wide.shrink_to_fit();
    }
}

void RecordedReferences::intern(CodePool& pool) {
    // A record already moved to a shared pool has no pool of its own, so a second call changes
    // nothing.
    if (!own_)
        return;
    for (Entry& entry : entries_) {
        entry.code = pool.intern(own_->text(entry.code));
        // A bare code inside the code is a length and stays as it is; translating it as a pool
        // number would corrupt it.
        if ((entry.flags & BARE_IN_CODE) == 0)
            entry.bare = pool.intern(own_->text(entry.bare));
    }
    if (more_) {
        for (uint32_t& form : more_->forms)
            form = pool.intern(own_->text(form));
    }
    if (citing_ != NO_CITING)
        citing_ = pool.intern(own_->text(citing_));
    // Comes last, because each text above is still read from this pool while it gets its new
    // number.
    own_.reset();
    pool_ = &pool;
}

long RecordedReferences::line(size_t i) const {
    // For a wide entry the line field is an index into `wide`, so callers should not read it
    // directly.
    const Entry& entry = entries_[i];
    return (entry.flags & WIDE) != 0 ? more_->wide[entry.line].line : static_cast<long>(entry.line);
}

uint32_t RecordedReferences::issue_size(const Entry& entry) const {
    return (entry.flags & WIDE) != 0 ? more_->wide[entry.line].issue_size : entry.issue_size;
}

void RecordedReferences::set_citing(const std::string& citing) {
    // Set before intern, by the worker that made the record.
    citing_ = own_->intern(citing);
}

std::string RecordedReferences::citing() const {
    return citing_ == NO_CITING ? std::string() : std::string(pool_->text(citing_));
}

// Creates the scan on first use, even if the caller only reads; use a const record to look without
// allocating.
KindScan& RecordedReferences::kinds() {
    More& more = this->more();
    if (!more.kinds)
        more.kinds = std::make_unique<KindScan>();
    return *more.kinds;
}

// Records without a scan share one empty object, so the returned reference is valid in either
// case.
const KindScan& RecordedReferences::kinds() const {
    static const KindScan nothing;
    return more_ && more_->kinds ? *more_->kinds : nothing;
}

ReferenceIdentity RecordedReferences::identity(size_t i) const {
    const Entry& entry = entries_[i];
    ReferenceIdentity id;
    id.kind = static_cast<Kind>(entry.kind);
    id.vocabulary = (entry.flags & OLDER) != 0 ? Vocabulary::OLDER : Vocabulary::CURRENT;
    id.switches = {(entry.flags & WITH_ISSUE) != 0, (entry.flags & WITH_LANGUAGE) != 0};
    std::string_view code = pool_->text(entry.code);
    id.code.assign(code);
    // Here the code does not begin with the bare code, so there is no remainder to cut, and issue
    // and language stay unset.
    if ((entry.flags & BARE_IN_CODE) == 0) {
        id.bare.assign(pool_->text(entry.bare));
        return id;
    }
    id.bare.assign(code.substr(0, entry.bare));
    // Data and publication module codes are the reported code, the issue part and the
    // language part, as far as the reference names them.
    std::string_view rest = code.substr(entry.bare);
    // For "DMC-A_001-00_en-US" with a bare size of 5, the rest is "_001-00_en-US". Size 7 gives
    // the issue "001-00" and leaves "_en-US", from which the language "en-US" is taken. The check
    // against rest.size() keeps remove_prefix within the text.
    if (uint32_t size = issue_size(entry); size > 0 && size <= rest.size()) {
        id.issue = std::string(rest.substr(1, size - 1));
        rest.remove_prefix(size);
    }
    if (!rest.empty())
        id.language = std::string(rest.substr(1));
    return id;
}

} // namespace pellux::linkaudit
