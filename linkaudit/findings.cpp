#include "linkaudit/findings.hpp"

#include <string_view>

namespace pellux::linkaudit {

void RecordedReferences::add(const ReferenceIdentity& id, long line) {
    Entry entry{line,
                text_.size(),
                id.code.size(),
                text_.size(),
                id.bare.size(),
                static_cast<uint8_t>(id.kind),
                id.switches.with_issue,
                id.switches.with_language,
                id.vocabulary == Vocabulary::OLDER,
                static_cast<uint32_t>(id.issue ? id.issue->size() + 1 : 0)};
    text_ += id.code;
    if (id.code.compare(0, id.bare.size(), id.bare) != 0) {
        entry.bare_at = text_.size();
        text_ += id.bare;
    }
    entries_.push_back(entry);
}

void RecordedReferences::add(const ReferenceIdentity& id, long line, uint8_t item_mask,
                             const std::string& item_forms) {
    add(id, line);
    items_.push_back({item_mask, text_.size(), item_forms.size()});
    text_ += item_forms;
}

void RecordedReferences::shrink() {
    text_.shrink_to_fit();
    entries_.shrink_to_fit();
    items_.shrink_to_fit();
}

ReferenceIdentity RecordedReferences::identity(size_t i) const {
    const Entry& entry = entries_[i];
    ReferenceIdentity id;
    id.kind = static_cast<Kind>(entry.kind);
    id.vocabulary = entry.older ? Vocabulary::OLDER : Vocabulary::CURRENT;
    id.switches = {entry.with_issue, entry.with_language};
    id.code.assign(text_, entry.code_at, entry.code_size);
    id.bare.assign(text_, entry.bare_at, entry.bare_size);
    // Data and publication module codes are the reported code, the issue part and the
    // language part, as far as the reference names them.
    if (entry.bare_at == entry.code_at) {
        std::string_view rest = std::string_view(id.code).substr(id.bare.size());
        if (entry.issue_size > 0 && entry.issue_size <= rest.size()) {
            id.issue = std::string(rest.substr(1, entry.issue_size - 1));
            rest.remove_prefix(entry.issue_size);
        }
        if (!rest.empty())
            id.language = std::string(rest.substr(1));
    }
    return id;
}

} // namespace pellux::linkaudit
