#include "linkaudit/recode.hpp"

#include "core/csdb/codes.hpp"
#include "core/csdb/element_names.hpp"
#include "core/xml/xpath.hpp"
#include "linkaudit/update.hpp"
#include "linkaudit/vocabulary.hpp"

namespace pellux::linkaudit {
namespace {

struct IdentParts {
    xmlNode* code = nullptr;
    xmlNode* issue = nullptr;
    xmlNode* language = nullptr;
};

IdentParts parts_of(Kind kind, xmlNode* ident) {
    static const XPathExpr dm_code(DATA_MODULE_NAMES.code_lookup);
    static const XPathExpr pm_code(PUB_MODULE_NAMES.code_lookup);
    static const XPathExpr issue(ISSUE_LOOKUP);
    if (ident == nullptr)
        return {};
    return {first_xpath_node(nullptr, ident, kind == Kind::DATA_MODULE ? dm_code : pm_code),
            first_xpath_node(nullptr, ident, issue), find_child(ident, LANGUAGE)};
}

} // namespace

std::optional<std::string> recode_reference(Kind kind, xmlNode* ref, xmlNode* recode_address,
                                            bool with_code, RemovedNodes& removed,
                                            ReplacementObserver* observer) {
    if (kind != Kind::DATA_MODULE && kind != Kind::PUB_MODULE)
        return std::nullopt;
    // A reference of the other vocabulary takes the address translated into its own, kept
    // while the target's write may still copy from it.
    XmlNode translated;
    if (recode_address != nullptr &&
        address_vocabulary(recode_address) != reference_vocabulary(ref)) {
        translated = translated_address(kind, recode_address);
        if (translated) {
            // The translation belongs to no document: its entity references are expanded while
            // the object's entities are at hand, as replace_node expands those of the address.
            expand_entity_references(translated.get(), recode_address->doc);
            recode_address = translated.get();
        }
    }
    xmlNode* new_ident = address_ident(kind, recode_address);
    IdentParts now = parts_of(kind, new_ident);
    if (now.code == nullptr)
        return std::nullopt;
    IdentParts old = parts_of(kind, reference_ident(kind, ref));

    std::string code;
    if (with_code) {
        if (kind == Kind::DATA_MODULE)
            build_dm_code(code, new_ident, old.issue != nullptr, old.language != nullptr);
        else
            build_pm_code(code, new_ident, old.issue != nullptr, old.language != nullptr);
    }
    // All three are found before any is replaced. Issue and language are direct children of
    // the identification, so neither holds the other, but the code (an avee found at any
    // depth) can stand inside one of them; `removed` keeps a replaced element alive, so the
    // later replacements never touch freed memory.
    if (old.code != nullptr)
        replace_node(old.code, now.code, removed, observer);
    if (old.issue != nullptr)
        replace_node(old.issue, now.issue, removed, observer);
    if (old.language != nullptr)
        replace_node(old.language, now.language, removed, observer);
    update_address_items(kind, ref, recode_address, removed, observer);
    if (translated && observer != nullptr)
        observer->hold(std::move(translated));
    return code;
}

} // namespace pellux::linkaudit
