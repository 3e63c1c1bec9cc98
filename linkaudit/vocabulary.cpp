#include "linkaudit/vocabulary.hpp"

#include "core/csdb/codes.hpp"
#include "core/xml/xpath.hpp"
#include "linkaudit/update.hpp"

#include <cstring>
#include <span>

namespace pellux::linkaudit {
namespace {

bool named(const xmlNode* node, const char* name) {
    return node != nullptr && node->type == XML_ELEMENT_NODE &&
           std::strcmp(node_name(node), name) == 0;
}

// Builds the translated elements; each call adds to `parent` (which owns what it adds).
class Builder {
  public:
    static xmlNode* element(xmlNode* parent, const char* name) {
        xmlNode* node = xmlNewNode(nullptr, to_xml(name));
        if (node != nullptr && parent != nullptr && xmlAddChild(parent, node) == nullptr) {
            XmlNode discard(node);
            return nullptr;
        }
        return node;
    }
    static void attribute(xmlNode* node, const char* name,
                          const std::optional<std::string>& value) {
        if (node != nullptr && value)
            xmlNewProp(node, to_xml(name), to_xml(value->c_str()));
    }
    static void text(xmlNode* node, const std::optional<std::string>& value) {
        if (node != nullptr && value)
            xmlAddChild(node, xmlNewText(to_xml(value->c_str())));
    }
};

// The element of `name` under `parent`, made when it is not there yet.
xmlNode* holder(xmlNode* parent, const char* name) {
    xmlNode* found = find_child(parent, name);
    return found != nullptr ? found : Builder::element(parent, name);
}

std::optional<std::string> child_text(const xmlNode* parent, const char* name) {
    xmlNode* child = find_child(parent, name);
    if (child == nullptr)
        return std::nullopt;
    return node_content(child);
}

// A code (dmCode/avee, pmCode/pmc) in `to`, under `parent`: the current one holds each field
// as an attribute, the older one as a child element, in code order.
void add_code(xmlNode* parent, xmlNode* code, std::span<const CodeField> fields,
              const char* current_name, const char* older_name, Vocabulary to) {
    xmlNode* made = Builder::element(parent, to == Vocabulary::CURRENT ? current_name : older_name);
    bool from_older = !named(code, current_name);
    for (const CodeField& field : fields) {
        std::optional<std::string> value =
            from_older ? child_text(code, field.older_element) : get_prop(code, field.attribute);
        if (to == Vocabulary::CURRENT)
            Builder::attribute(made, field.attribute, value);
        else if (value)
            Builder::text(Builder::element(made, field.older_element), value);
    }
}

// issueInfo (issueNumber, inWork) and issno (issno, inwork; an issno without inwork stands
// for in-work 00, which issueInfo must say).
void add_issue(xmlNode* parent, xmlNode* issue, Vocabulary to) {
    bool from_older = named(issue, "issno");
    std::optional<std::string> number = get_prop(issue, from_older ? "issno" : "issueNumber");
    std::optional<std::string> in_work = get_prop(issue, from_older ? "inwork" : "inWork");
    if (from_older && !in_work)
        in_work = "00";
    xmlNode* made = Builder::element(parent, to == Vocabulary::CURRENT ? "issueInfo" : "issno");
    Builder::attribute(made, to == Vocabulary::CURRENT ? "issueNumber" : "issno", number);
    Builder::attribute(made, to == Vocabulary::CURRENT ? "inWork" : "inwork", in_work);
}

void add_language(xmlNode* parent, xmlNode* language, Vocabulary to) {
    bool from_older = !get_prop(language, "languageIsoCode") && get_prop(language, "language");
    std::optional<std::string> code =
        get_prop(language, from_older ? "language" : "languageIsoCode");
    std::optional<std::string> country =
        get_prop(language, from_older ? "country" : "countryIsoCode");
    xmlNode* made = Builder::element(parent, "language");
    Builder::attribute(made, to == Vocabulary::CURRENT ? "languageIsoCode" : "language", code);
    Builder::attribute(made, to == Vocabulary::CURRENT ? "countryIsoCode" : "country", country);
}

// issueDate and issdate share their attributes.
void add_date(xmlNode* parent, xmlNode* date, Vocabulary to) {
    xmlNode* made = Builder::element(parent, to == Vocabulary::CURRENT ? "issueDate" : "issdate");
    for (const char* part : {"year", "month", "day"})
        Builder::attribute(made, part, get_prop(date, part));
}

// The names of a data module title's parts in each vocabulary; the current one's information
// name variant has no older form.
struct TitlePart {
    const char* current;
    const char* older;
};
const TitlePart title_parts[] = {{"techName", "techname"}, {"infoName", "infoname"}};

// dmTitle/dmtitle with its parts renamed, pmTitle/pmtitle with its text: the text is copied as
// it stands (with the white space between the parts, as any copy).
void add_title(Kind kind, xmlNode* parent, xmlNode* title, Vocabulary to) {
    bool dm = kind == Kind::DATA_MODULE;
    const char* name =
        to == Vocabulary::CURRENT ? (dm ? "dmTitle" : "pmTitle") : (dm ? "dmtitle" : "pmtitle");
    xmlNode* made = Builder::element(parent, name);
    if (made == nullptr)
        return;
    for (xmlNode* child = title->children; child != nullptr; child = child->next) {
        const char* renamed = nullptr;
        if (dm && child->type == XML_ELEMENT_NODE) {
            for (const TitlePart& part : title_parts) {
                if (named(child, part.current) || named(child, part.older))
                    renamed = to == Vocabulary::CURRENT ? part.current : part.older;
            }
            if (renamed == nullptr)
                continue; // an information name variant, or no part of a title
        }
        xmlNode* copy =
            renamed != nullptr ? xmlNewNode(nullptr, to_xml(renamed)) : xmlCopyNode(child, 1);
        if (copy == nullptr)
            continue;
        if (renamed != nullptr) {
            for (xmlNode* inner = child->children; inner != nullptr; inner = inner->next)
                xmlAddChild(copy, xmlCopyNode(inner, 1));
        }
        if (xmlAddChild(made, copy) == nullptr) {
            XmlNode discard(copy);
        }
    }
}

} // namespace

Vocabulary reference_vocabulary(const xmlNode* ref) {
    return named(ref, "refdm") || named(ref, "refpm") ? Vocabulary::OLDER : Vocabulary::CURRENT;
}

Vocabulary address_vocabulary(const xmlNode* address) {
    return named(address, "dmaddres") || named(address, "pmaddres") ? Vocabulary::OLDER
                                                                    : Vocabulary::CURRENT;
}

XmlNode translated_address(Kind kind, xmlNode* address) {
    if ((kind != Kind::DATA_MODULE && kind != Kind::PUB_MODULE) || address == nullptr)
        return {};
    static const XPathExpr dm_code("dmCode|.//avee");
    static const XPathExpr pm_code("pmCode|pmc");
    static const XPathExpr issue_lookup("issueInfo|issno");
    bool dm = kind == Kind::DATA_MODULE;
    Vocabulary to = address_vocabulary(address) == Vocabulary::CURRENT ? Vocabulary::OLDER
                                                                       : Vocabulary::CURRENT;
    xmlNode* ident = address_ident(kind, address);
    xmlNode* code = first_xpath_node(nullptr, ident, dm ? dm_code : pm_code);
    xmlNode* issue = first_xpath_node(nullptr, ident, issue_lookup);
    xmlNode* language = find_child(ident, "language");
    AddressItems items = source_items(kind, address);

    XmlNode made(Builder::element(nullptr, to == Vocabulary::CURRENT
                                               ? (dm ? "dmAddress" : "pmAddress")
                                               : (dm ? "dmaddres" : "pmaddres")));
    if (!made)
        return {};
    if (to == Vocabulary::CURRENT) {
        // dmIdent (code, language, issue) and dmAddressItems (issue date, title).
        if (code != nullptr || issue != nullptr || language != nullptr) {
            xmlNode* new_ident = Builder::element(made.get(), dm ? "dmIdent" : "pmIdent");
            if (code != nullptr)
                add_code(new_ident, code,
                         dm ? std::span<const CodeField>(DM_CODE_FIELDS)
                            : std::span<const CodeField>(PM_CODE_FIELDS),
                         dm ? "dmCode" : "pmCode", dm ? "avee" : "pmc", to);
            if (language != nullptr)
                add_language(new_ident, language, to);
            if (issue != nullptr)
                add_issue(new_ident, issue, to);
        }
        if (items[0] != nullptr || items[1] != nullptr) {
            xmlNode* holder_items = holder(made.get(), dm ? "dmAddressItems" : "pmAddressItems");
            if (items[0] != nullptr)
                add_date(holder_items, items[0], to);
            if (items[1] != nullptr)
                add_title(kind, holder_items, items[1], to);
        }
    } else {
        // The older address holds everything itself: code, title, issue, date, language.
        if (code != nullptr)
            add_code(dm ? Builder::element(made.get(), "dmc") : made.get(), code,
                     dm ? std::span<const CodeField>(DM_CODE_FIELDS)
                        : std::span<const CodeField>(PM_CODE_FIELDS),
                     dm ? "dmCode" : "pmCode", dm ? "avee" : "pmc", to);
        if (items[1] != nullptr)
            add_title(kind, made.get(), items[1], to);
        if (issue != nullptr)
            add_issue(made.get(), issue, to);
        if (items[0] != nullptr)
            add_date(made.get(), items[0], to);
        if (language != nullptr)
            add_language(made.get(), language, to);
    }
    return made;
}

} // namespace pellux::linkaudit
