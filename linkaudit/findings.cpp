#include "linkaudit/findings.hpp"

#include <string_view>

namespace pellux::linkaudit {

RecordedReferences::RecordedReferences() : own_(std::make_unique<CodePool>()), pool_(own_.get()) {}
RecordedReferences::RecordedReferences(RecordedReferences&&) noexcept = default;
RecordedReferences& RecordedReferences::operator=(RecordedReferences&&) noexcept = default;
RecordedReferences::~RecordedReferences() = default;

void RecordedReferences::add(const ReferenceIdentity& id, long line) {
    Entry entry{line,
                own_->intern(id.code),
                0,
                static_cast<uint32_t>(id.issue ? id.issue->size() + 1 : 0),
                static_cast<uint8_t>(id.kind),
                static_cast<uint8_t>((id.switches.with_issue ? WITH_ISSUE : 0) |
                                     (id.switches.with_language ? WITH_LANGUAGE : 0) |
                                     (id.vocabulary == Vocabulary::OLDER ? OLDER : 0))};
    if (id.bare.size() < UINT32_MAX && id.code.compare(0, id.bare.size(), id.bare) == 0) {
        entry.flags |= BARE_IN_CODE;
        entry.bare = static_cast<uint32_t>(id.bare.size());
    } else {
        entry.bare = own_->intern(id.bare);
    }
    entries_.push_back(entry);
}

void RecordedReferences::add(const ReferenceIdentity& id, long line, uint8_t item_mask,
                             const std::string& item_forms) {
    add(id, line);
    items_.push_back({own_->intern(item_forms), item_mask});
}

void RecordedReferences::shrink() {
    entries_.shrink_to_fit();
    items_.shrink_to_fit();
}

void RecordedReferences::intern(CodePool& pool) {
    if (!own_)
        return;
    for (Entry& entry : entries_) {
        entry.code = pool.intern(own_->text(entry.code));
        if ((entry.flags & BARE_IN_CODE) == 0)
            entry.bare = pool.intern(own_->text(entry.bare));
    }
    for (Items& items : items_)
        items.forms = pool.intern(own_->text(items.forms));
    if (citing_ != NO_CITING)
        citing_ = pool.intern(own_->text(citing_));
    own_.reset();
    pool_ = &pool;
}

void RecordedReferences::set_citing(const std::string& citing) {
    // Set before intern, by the worker that made the record.
    citing_ = own_->intern(citing);
}

std::string RecordedReferences::citing() const {
    return citing_ == NO_CITING ? std::string() : std::string(pool_->text(citing_));
}

KindScan& RecordedReferences::kinds() {
    if (!kinds_)
        kinds_ = std::make_unique<KindScan>();
    return *kinds_;
}

const KindScan& RecordedReferences::kinds() const {
    static const KindScan nothing;
    return kinds_ ? *kinds_ : nothing;
}

ReferenceIdentity RecordedReferences::identity(size_t i) const {
    const Entry& entry = entries_[i];
    ReferenceIdentity id;
    id.kind = static_cast<Kind>(entry.kind);
    id.vocabulary = (entry.flags & OLDER) != 0 ? Vocabulary::OLDER : Vocabulary::CURRENT;
    id.switches = {(entry.flags & WITH_ISSUE) != 0, (entry.flags & WITH_LANGUAGE) != 0};
    std::string_view code = pool_->text(entry.code);
    id.code.assign(code);
    if ((entry.flags & BARE_IN_CODE) == 0) {
        id.bare.assign(pool_->text(entry.bare));
        return id;
    }
    id.bare.assign(code.substr(0, entry.bare));
    // Data and publication module codes are the reported code, the issue part and the
    // language part, as far as the reference names them.
    std::string_view rest = code.substr(entry.bare);
    if (entry.issue_size > 0 && entry.issue_size <= rest.size()) {
        id.issue = std::string(rest.substr(1, entry.issue_size - 1));
        rest.remove_prefix(entry.issue_size);
    }
    if (!rest.empty())
        id.language = std::string(rest.substr(1));
    return id;
}

} // namespace pellux::linkaudit
