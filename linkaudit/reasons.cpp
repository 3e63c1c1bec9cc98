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
                         {},   {},   {}};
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

InvalidReference explain_found(const Finding& finding, const std::string& file) {
    InvalidReference ref{file,
                         finding.line,
                         finding.kind,
                         finding.code,
                         finding.issue,
                         finding.language,
                         finding.reason.value_or(Reason::UNKNOWN_CODE),
                         {},
                         finding.detail,
                         finding.type_name};
    return ref;
}

InvalidReference explain_invalid(const Finding& finding, const std::string& file,
                                 const Registry& registry) {
    if (finding.reason)
        return explain_found(finding, file);
    ReferenceIdentity id;
    id.kind = finding.kind;
    id.bare = finding.code;
    id.issue = finding.issue;
    id.language = finding.language;
    return explain_invalid(id, file, finding.line, registry);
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
    case Reason::GRAPHIC_MISSING:
        return "no file of this name beside the object or on the graphics paths";
    case Reason::GRAPHIC_ENTITY_FILE_MISSING:
        return "its entity's file " + ref.detail + " is missing";
    case Reason::INTERNAL_UNKNOWN_ID:
    case Reason::APPLICABILITY_UNKNOWN_ID:
        return "no element of the object has this id";
    case Reason::INTERNAL_WRONG_TYPE:
        return "the element with this id is a " + ref.detail + ", not of target type " + ref.type;
    case Reason::APPLICABILITY_WRONG_ELEMENT:
        return "the element with this id is a " + ref.detail + ", not an applic or applicRef";
    case Reason::FRAGMENT_UNKNOWN_ID:
        return "no element of the registered object has this id";
    case Reason::COMMENT_UNREGISTERED:
        return "no comment of this code is registered";
    }
    return "";
}

std::string reference_subject(const InvalidReference& ref) {
    if (ref.kind == Kind::FRAGMENT)
        return "fragment " + ref.detail + " of " + ref.type + " " + ref.code;
    return std::string(kind_word(ref.kind)) + " " + ref.code;
}

} // namespace pellux::linkaudit
