/*
 * Rewrites the address of a data or publication module from one vocabulary into the other, as a
 * new tree that belongs to no document. The vocabulary is told by element names, and
 * update_address_items compares that of a reference with that of its source to decide whether a
 * translation is needed. The translation first finds the code, issue, language, date and title in
 * the source, then has one helper per part append its counterpart to the new tree. The source is
 * only read. Parts it lacks are left out, except that an older issue without an in-work number
 * gets 00.
 */
#include "linkaudit/vocabulary.hpp"

#include "core/csdb/codes.hpp"
#include "core/csdb/element_names.hpp"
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
    // With a null parent the element stays unattached and the caller must own it, as
    // translated_address does for its root. Otherwise the parent owns it, and an element that
    // cannot be attached is freed here and null returned.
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
        // A missing value adds no attribute at all, which keeps it distinct from an attribute that
        // is present but empty.
        if (node != nullptr && value)
            xmlNewProp(node, to_xml(name), to_xml(value->c_str()));
    }
    static void text(xmlNode* node, const std::optional<std::string>& value) {
        // xmlNewText takes the string as plain characters, so an ampersand in a value is not read
        // as the start of an entity reference; it is escaped when the tree is serialized.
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
    // A missing child gives nullopt, so that add_code leaves the field out instead of writing an
    // empty one.
    if (child == nullptr)
        return std::nullopt;
    return node_content(child);
}

// A code (dmCode/avee, pmCode/pmc: `names`) in `to`, under `parent`: the current one holds each
// field as an attribute, the older one as a child element, in code order.
void add_code(xmlNode* parent, xmlNode* code, std::span<const CodeField> fields, const Names& names,
              Vocabulary to) {
    xmlNode* made = Builder::element(parent, names.in(to));
    // How the fields are read depends on the name of the code element itself, not on the
    // vocabulary being written.
    bool from_older = !named(code, names.current);
    for (const CodeField& field : fields) {
        std::optional<std::string> value =
            from_older ? child_text(code, field.older_element) : get_prop(code, field.attribute);
        // Builder::attribute skips a missing value by itself, but here the element would be made
        // before its text is looked at, so the value is tested first; otherwise a missing field
        // would leave an empty element behind.
        if (to == Vocabulary::CURRENT)
            Builder::attribute(made, field.attribute, value);
        else if (value)
            Builder::text(Builder::element(made, field.older_element), value);
    }
}

// issueInfo (issueNumber, inWork) and issno (issno, inwork; an issno without inwork stands
// for in-work 00, which issueInfo must say).
void add_issue(xmlNode* parent, xmlNode* issue, Vocabulary to) {
    Vocabulary from = ISSUE.older_name(issue) ? Vocabulary::OLDER : Vocabulary::CURRENT;
    std::optional<std::string> number = get_prop(issue, ISSUE_NUMBER.in(from));
    std::optional<std::string> in_work = get_prop(issue, IN_WORK.in(from));
    // An issno of 002 without inwork becomes issueNumber 002 with inWork 00. The default applies
    // to the older form only: an issueInfo without inWork is translated without one.
    if (from == Vocabulary::OLDER && !in_work)
        in_work = "00";
    xmlNode* made = Builder::element(parent, ISSUE.in(to));
    Builder::attribute(made, ISSUE_NUMBER.in(to), number);
    Builder::attribute(made, IN_WORK.in(to), in_work);
}

void add_language(xmlNode* parent, xmlNode* language, Vocabulary to) {
    // The element has the same name in both vocabularies, so its attributes decide: it is read as
    // older only when the current language attribute is absent and the older one present. The
    // country is then read under the same vocabulary.
    Vocabulary from =
        !get_prop(language, LANGUAGE_CODE.current) && get_prop(language, LANGUAGE_CODE.older)
            ? Vocabulary::OLDER
            : Vocabulary::CURRENT;
    std::optional<std::string> code = get_prop(language, LANGUAGE_CODE.in(from));
    std::optional<std::string> country = get_prop(language, COUNTRY_CODE.in(from));
    xmlNode* made = Builder::element(parent, LANGUAGE);
    Builder::attribute(made, LANGUAGE_CODE.in(to), code);
    Builder::attribute(made, COUNTRY_CODE.in(to), country);
}

// issueDate and issdate share their attributes.
void add_date(xmlNode* parent, xmlNode* date, Vocabulary to) {
    // Written as year, month, day whatever their order in the source; a part the source lacks is
    // left out.
    xmlNode* made = Builder::element(parent, ISSUE_DATE.in(to));
    for (const char* part : {"year", "month", "day"})
        Builder::attribute(made, part, get_prop(date, part));
}

// dmTitle/dmtitle with its parts renamed, pmTitle/pmtitle with its text: the text is copied as
// it stands (with the white space between the parts, as any copy).
void add_title(Kind kind, xmlNode* parent, xmlNode* title, Vocabulary to) {
    bool dm = kind == Kind::DATA_MODULE;
    xmlNode* made =
        Builder::element(parent, (dm ? DATA_MODULE_NAMES : PUB_MODULE_NAMES).title.in(to));
    if (made == nullptr)
        return;
    for (xmlNode* child = title->children; child != nullptr; child = child->next) {
        const char* renamed = nullptr;
        if (dm && child->type == XML_ELEMENT_NODE) {
            for (const Names& part : TITLE_PARTS) {
                if (part.name(child))
                    renamed = part.in(to);
            }
            if (renamed == nullptr)
                continue; // an information name variant, or no part of a title
        }
        // A renamed part starts as a bare element, so its attributes are not carried over, only
        // its children. Text, and whatever a publication module title holds, is copied whole.
        // Entity references are copied as references, which is why update_address_items expands
        // them against the source's document.
        xmlNode* copy =
            renamed != nullptr ? xmlNewNode(nullptr, to_xml(renamed)) : xmlCopyNode(child, 1);
        if (copy == nullptr)
            continue;
        if (renamed != nullptr) {
            for (xmlNode* inner = child->children; inner != nullptr; inner = inner->next)
                xmlAddChild(copy, xmlCopyNode(inner, 1));
        }
        // When a dropped part stood between two white space texts, xmlAddChild merges the second
        // text into the first and frees it, so copy must not be used after a successful add.
        if (xmlAddChild(made, copy) == nullptr) {
            XmlNode discard(copy);
        }
    }
}

} // namespace

// Both module kinds are tested, so no kind is needed; a name that is not an older one counts as
// current.
Vocabulary reference_vocabulary(const xmlNode* ref) {
    return DATA_MODULE_NAMES.reference.older_name(ref) || PUB_MODULE_NAMES.reference.older_name(ref)
               ? Vocabulary::OLDER
               : Vocabulary::CURRENT;
}

Vocabulary address_vocabulary(const xmlNode* address) {
    return DATA_MODULE_NAMES.address.older_name(address) ||
                   PUB_MODULE_NAMES.address.older_name(address)
               ? Vocabulary::OLDER
               : Vocabulary::CURRENT;
}

// Gives an empty handle for other kinds and for a null address. It always translates into the
// vocabulary the address does not have, so a caller compares vocabularies first.
XmlNode translated_address(Kind kind, xmlNode* address) {
    if ((kind != Kind::DATA_MODULE && kind != Kind::PUB_MODULE) || address == nullptr)
        return {};
    static const XPathExpr dm_code(DATA_MODULE_NAMES.code_lookup);
    static const XPathExpr pm_code(PUB_MODULE_NAMES.code_lookup);
    static const XPathExpr issue_lookup(ISSUE_LOOKUP);
    bool dm = kind == Kind::DATA_MODULE;
    const ModuleNames& names = dm ? DATA_MODULE_NAMES : PUB_MODULE_NAMES;
    Vocabulary to = address_vocabulary(address) == Vocabulary::CURRENT ? Vocabulary::OLDER
                                                                       : Vocabulary::CURRENT;
    xmlNode* ident = address_ident(kind, address);
    xmlNode* code = first_xpath_node(nullptr, ident, dm ? dm_code : pm_code);
    xmlNode* issue = first_xpath_node(nullptr, ident, issue_lookup);
    xmlNode* language = find_child(ident, LANGUAGE);
    AddressItems items = source_items(kind, address);
    std::span<const CodeField> fields = dm ? std::span<const CodeField>(DM_CODE_FIELDS)
                                           : std::span<const CodeField>(PM_CODE_FIELDS);

    // The handle owns the root, and through it everything the helpers append.
    XmlNode made(Builder::element(nullptr, names.address.in(to)));
    if (!made)
        return {};
    if (to == Vocabulary::CURRENT) {
        // dmIdent (code, language, issue) and dmAddressItems (issue date, title).
        if (code != nullptr || issue != nullptr || language != nullptr) {
            xmlNode* new_ident = Builder::element(made.get(), names.ident);
            if (code != nullptr)
                add_code(new_ident, code, fields, names.code, to);
            if (language != nullptr)
                add_language(new_ident, language, to);
            if (issue != nullptr)
                add_issue(new_ident, issue, to);
        }
        // Only slots 0 (issue date) and 1 (title) are filled for modules. The items element is not
        // made when both are null.
        if (items[0] != nullptr || items[1] != nullptr) {
            xmlNode* holder_items = holder(made.get(), names.address_items);
            if (items[0] != nullptr)
                add_date(holder_items, items[0], to);
            if (items[1] != nullptr)
                add_title(kind, holder_items, items[1], to);
        }
    } else {
        // The older address holds everything itself: code, title, issue, date, language.
        if (code != nullptr)
            add_code(names.older_code_holder != nullptr
                         ? Builder::element(made.get(), names.older_code_holder)
                         : made.get(),
                     code, fields, names.code, to);
        // The helpers append at the end of their parent, so the order of these calls is the order
        // of the elements in the address; it differs from the current form, where the language
        // comes before the issue.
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
