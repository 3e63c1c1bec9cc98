// The S1000D element and attribute names of data and publication module addresses and
// references in the two vocabularies they are written in, in one table: the current one
// (dmAddress, dmRef, dmCode with attributes, issueInfo, dmTitle with techName, issueDate...)
// and the older one (dmaddres, refdm, avee with child elements, issno, dmtitle with techname,
// issdate...). The lookups beside the names are the XPath unions that find a part in either
// vocabulary; the code fields of each kind are in codes.hpp (CodeField).
#pragma once

#include "core/xml/xml_handles.hpp"

#include <cstring>

namespace pellux {

enum class Vocabulary { CURRENT, OLDER };

// One name in each vocabulary; `older` is null where the older one has none.
struct Names {
    const char* current;
    const char* older;

    const char* in(Vocabulary vocabulary) const {
        return vocabulary == Vocabulary::CURRENT ? current : older;
    }
    // Whether `node` is an element of either name (null never is).
    bool name(const xmlNode* node) const {
        return node != nullptr && node->type == XML_ELEMENT_NODE &&
               (std::strcmp(node_name(node), current) == 0 ||
                (older != nullptr && std::strcmp(node_name(node), older) == 0));
    }
    // Whether `node` is an element of the older name.
    bool older_name(const xmlNode* node) const {
        return node != nullptr && node->type == XML_ELEMENT_NODE && older != nullptr &&
               std::strcmp(node_name(node), older) == 0;
    }
};

// The names of one kind of module (data or publication). Where the current vocabulary holds a
// part in an element of its own (the identification, the address items), the older one holds
// it in the address or the reference itself: those have only a current name.
struct ModuleNames {
    Names reference;               // a reference to a module
    Names address;                 // a module's own address
    Names code;                    // its code, in the identification
    const char* older_code_holder; // what holds the older code in an older address (dmc),
                                   // null where the address holds it itself
    Names title;
    Names extension; // the identification's extension
    const char* reference_ident;
    const char* ident;
    const char* reference_items;
    const char* address_items;

    // From a reference: its identification, its address items.
    const char* reference_ident_lookup;
    const char* reference_items_lookup;
    // From an address: its identification, its address items.
    const char* ident_lookup;
    const char* address_items_lookup;
    // From an identification: the extension, the code.
    const char* extension_lookup;
    const char* code_lookup;
    // From the address items (or the older address): the title.
    const char* title_lookup;
    // From a reference: the extension, code, issue and language of what it names.
    const char* reference_extension_lookup;
    const char* reference_code_lookup;
    const char* reference_issue_lookup;
    const char* reference_language_lookup;
};

inline constexpr ModuleNames DATA_MODULE_NAMES{
    .reference = {"dmRef", "refdm"},
    .address = {"dmAddress", "dmaddres"},
    .code = {"dmCode", "avee"},
    .older_code_holder = "dmc",
    .title = {"dmTitle", "dmtitle"},
    .extension = {"identExtension", "dmcextension"},
    .reference_ident = "dmRefIdent",
    .ident = "dmIdent",
    .reference_items = "dmRefAddressItems",
    .address_items = "dmAddressItems",
    .reference_ident_lookup = "dmRefIdent|self::refdm",
    .reference_items_lookup = "dmRefAddressItems|self::refdm",
    .ident_lookup = "dmIdent|self::dmaddres",
    .address_items_lookup = "dmAddressItems|self::dmaddres",
    .extension_lookup = "identExtension|dmcextension",
    .code_lookup = "dmCode|.//avee",
    .title_lookup = "dmTitle|dmtitle",
    .reference_extension_lookup = "dmRefIdent/identExtension|dmcextension",
    .reference_code_lookup = "dmRefIdent/dmCode|dmc/avee|avee",
    .reference_issue_lookup = "dmRefIdent/issueInfo|issno",
    .reference_language_lookup = "dmRefIdent/language|language",
};

inline constexpr ModuleNames PUB_MODULE_NAMES{
    .reference = {"pmRef", "refpm"},
    .address = {"pmAddress", "pmaddres"},
    .code = {"pmCode", "pmc"},
    .older_code_holder = nullptr,
    .title = {"pmTitle", "pmtitle"},
    .extension = {"identExtension", nullptr},
    .reference_ident = "pmRefIdent",
    .ident = "pmIdent",
    .reference_items = "pmRefAddressItems",
    .address_items = "pmAddressItems",
    .reference_ident_lookup = "pmRefIdent|self::refpm",
    .reference_items_lookup = "pmRefAddressItems|self::refpm",
    .ident_lookup = "pmIdent|self::pmaddres",
    .address_items_lookup = "pmAddressItems|self::pmaddres",
    .extension_lookup = "identExtension",
    .code_lookup = "pmCode|pmc",
    .title_lookup = "pmTitle|pmtitle",
    .reference_extension_lookup = "pmRefIdent/identExtension",
    .reference_code_lookup = "pmRefIdent/pmCode|pmc",
    .reference_issue_lookup = "pmRefIdent/issueInfo|issno",
    .reference_language_lookup = "pmRefIdent/language|language",
};

// The data and publication module addresses of a document, in document order.
inline constexpr const char* MODULE_ADDRESSES_LOOKUP =
    "//dmAddress|//dmaddres|//pmAddress|//pmaddres";

// What both kinds share: the issue element and its attributes (an older issno without inwork
// stands for in-work 00), the language element and its attributes, the issue date, and the
// parts of a data module title (the current information name variant has no older form).
inline constexpr Names ISSUE{"issueInfo", "issno"};
inline constexpr const char* ISSUE_LOOKUP = "issueInfo|issno";
inline constexpr const char* ISSUE_ANYWHERE_LOOKUP = ".//issueInfo|.//issno";
inline constexpr Names ISSUE_NUMBER{"issueNumber", "issno"};
inline constexpr const char* ISSUE_NUMBER_LOOKUP = "@issueNumber|@issno";
inline constexpr Names IN_WORK{"inWork", "inwork"};
inline constexpr const char* IN_WORK_LOOKUP = "@inWork|@inwork";
inline constexpr const char* LANGUAGE = "language";
inline constexpr Names LANGUAGE_CODE{"languageIsoCode", "language"};
inline constexpr const char* LANGUAGE_CODE_LOOKUP = "@languageIsoCode|@language";
inline constexpr Names COUNTRY_CODE{"countryIsoCode", "country"};
inline constexpr const char* COUNTRY_CODE_LOOKUP = "@countryIsoCode|@country";
inline constexpr Names ISSUE_DATE{"issueDate", "issdate"};
inline constexpr const char* ISSUE_DATE_LOOKUP = "issueDate|issdate";
inline constexpr Names TITLE_PARTS[] = {{"techName", "techname"}, {"infoName", "infoname"}};

} // namespace pellux
