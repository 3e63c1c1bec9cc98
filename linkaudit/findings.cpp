#include "linkaudit/findings.hpp"

namespace pellux::linkaudit {

void RecordedReferences::add(const ReferenceIdentity& id, long line) {
    Entry entry{line,
                text_.size(),
                id.code.size(),
                text_.size(),
                id.bare.size(),
                static_cast<uint8_t>(id.kind),
                id.switches.with_issue,
                id.switches.with_language};
    text_ += id.code;
    if (id.code.compare(0, id.bare.size(), id.bare) != 0) {
        entry.bare_at = text_.size();
        text_ += id.bare;
    }
    entries_.push_back(entry);
}

void RecordedReferences::shrink() {
    text_.shrink_to_fit();
    entries_.shrink_to_fit();
}

ReferenceIdentity RecordedReferences::identity(size_t i) const {
    const Entry& entry = entries_[i];
    ReferenceIdentity id;
    id.kind = static_cast<Kind>(entry.kind);
    id.switches = {entry.with_issue, entry.with_language};
    id.code.assign(text_, entry.code_at, entry.code_size);
    id.bare.assign(text_, entry.bare_at, entry.bare_size);
    return id;
}

} // namespace pellux::linkaudit
