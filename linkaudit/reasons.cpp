#include "linkaudit/reasons.hpp"

#include <algorithm>

namespace pellux::linkaudit {
namespace {

// A part as the index holds it ("_001-00") without its "_"; empty stays empty.
std::string part_value(std::string_view part) {
    return std::string(part.empty() ? part : part.substr(1));
}

void add_once(std::vector<std::string>& list, std::string value) {
    if (!value.empty() && std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(std::move(value));
}

std::string joined(const std::vector<std::string>& list) {
    std::string text;
    for (const std::string& item : list)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

} // namespace

// The reference matched nothing under its own switches. With no switch it can only be an
// unknown code; otherwise the entries of its code tell which part failed first: the issue
// when no entry has it, else the language among the entries of that issue.
InvalidReference explain_invalid(const ReferenceIdentity& id, const std::string& file, long line,
                                 const Registry& registry) {
    InvalidReference ref{file, line, id.kind, id.bare, id.issue, id.language, Reason::UNKNOWN_CODE,
                         {},   {}};
    if (id.kind == Kind::EXTERNAL_PUB) {
        ref.reason = Reason::UNKNOWN_PUBLICATION;
        return ref;
    }
    std::vector<Registry::Variant> variants = registry.variants(id.kind, id.bare);
    if (variants.empty())
        return ref;
    if (id.issue) {
        bool issue_registered = false;
        for (const Registry::Variant& variant : variants) {
            std::string issue = part_value(variant.issue);
            issue_registered = issue_registered || issue == *id.issue;
            add_once(ref.registered, issue);
        }
        if (!issue_registered) {
            ref.reason = Reason::UNREGISTERED_ISSUE;
            return ref;
        }
        ref.registered.clear();
    }
    ref.reason = Reason::UNREGISTERED_LANGUAGE;
    for (const Registry::Variant& variant : variants) {
        if (!id.issue || part_value(variant.issue) == *id.issue)
            add_once(ref.registered, part_value(variant.language));
    }
    return ref;
}

InvalidReference explain_invalid(const Finding& finding, const std::string& file,
                                 const Registry& registry) {
    ReferenceIdentity id;
    id.kind = finding.kind;
    id.bare = finding.code;
    id.issue = finding.issue;
    id.language = finding.language;
    return explain_invalid(id, file, finding.line, registry);
}

const std::vector<ReasonInfo>& reason_table() {
    static const std::vector<ReasonInfo> table = {
        {Reason::UNKNOWN_CODE, "unknown-code",
         "A reference names an object of which no issue is registered.",
         "The reference names a data module or publication module whose code matches no "
         "object of the run, in no issue and no language: the object is missing from the "
         "CSDB, or the reference's code is mistyped. Objects outside the CSDB's scope (the "
         "S1000D specification's own modules) are left out with --exclude."},
        {Reason::UNREGISTERED_ISSUE, "unregistered-issue",
         "A reference names an issue of an object that is not registered.",
         "Objects of the reference's code are registered, but not in the issue the "
         "reference names: the reference points at an issue that was superseded or not yet "
         "released. The message lists the issues that are registered."},
        {Reason::UNREGISTERED_LANGUAGE, "unregistered-language",
         "A reference names a language of an object that is not registered.",
         "Objects of the reference's code (and issue) are registered, but not in the "
         "language the reference names. The message lists the languages that are registered."},
        {Reason::UNKNOWN_PUBLICATION, "unknown-publication",
         "A reference names an external publication that is not registered.",
         "With -e, the external publication reference names no publication of the external "
         "publications file given among the objects."},
    };
    return table;
}

const ReasonInfo& reason_info(Reason reason) {
    return reason_table()[static_cast<size_t>(reason)];
}

const char* reason_name(Reason reason) {
    return reason_info(reason).name;
}

std::string reason_text(const InvalidReference& ref) {
    std::string only = ref.registered.empty() ? "" : ", only " + joined(ref.registered);
    switch (ref.reason) {
    case Reason::UNKNOWN_CODE:
        return "no object of this code is registered";
    case Reason::UNREGISTERED_ISSUE:
        return "issue " + ref.issue.value_or("") + " is not registered" + only;
    case Reason::UNREGISTERED_LANGUAGE:
        return "language " + ref.language.value_or("") + " is not registered" + only;
    case Reason::UNKNOWN_PUBLICATION:
        return "no such publication in the external publications file";
    }
    return "";
}

} // namespace pellux::linkaudit
