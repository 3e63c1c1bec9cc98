// The S1000D element and attribute names of data and publication module addresses and
// references in the two vocabularies they are written in, in one table: the current one
// (dmAddress, dmRef, dmCode with attributes, issueInfo, dmTitle with techName, issueDate...)
// and the older one (dmaddres, refdm, avee with child elements, issno, dmtitle with techname,
// issdate...). The lookups beside the names are the XPath unions that find a part in either
// vocabulary; the code fields of each kind are in codes.hpp (CodeField). After them, the
// names of everything else the tools look for by name (a publication module's entries, the
// references the lister lists and those --check adds, external publications, comments, an
// identification and status section), so that no tool writes an element name of its own.
#pragma once

#include "core/xml/stream_reader.hpp"
#include "core/xml/xml_handles.hpp"

#include <array>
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

// Whether the streamed `element` has either of `names`.
inline bool named(const StreamElement& element, const Names& names) {
    return element.named(names.current) || (names.older != nullptr && element.named(names.older));
}
// The same as Names::name asks it of the element in the tree, whatever its namespace.
inline bool tree_named(const StreamElement& element, const Names& names) {
    return element.name.tree_named(names.current) ||
           (names.older != nullptr && element.name.tree_named(names.older));
}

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

// The objects of the current vocabulary alone that the checker registers, and references to
// them: external publications (the addresses of an externalPubs file) and comments.
struct ObjectNames {
    const char* reference;
    const char* reference_ident;
    const char* reference_items; // null where a reference has none
    const char* address;
    const char* ident;
    const char* address_items;
    const char* code;
    const char* title;
};

inline constexpr ObjectNames EXTERNAL_PUB_NAMES{
    .reference = "externalPubRef",
    .reference_ident = "externalPubRefIdent",
    .reference_items = "externalPubRefAddressItems",
    .address = "externalPubAddress",
    .ident = "externalPubIdent",
    .address_items = "externalPubAddressItems",
    .code = "externalPubCode",
    .title = "externalPubTitle",
};
// The root of the file that holds external publications' addresses, and the address items
// past the title that an update copies (the issue date first).
inline constexpr const char* EXTERNAL_PUBS = "externalPubs";
inline constexpr const char* EXTERNAL_PUB_ISSUE_DATE = "externalPubIssueDate";
inline constexpr const char* EXTERNAL_PUB_ITEMS[] = {"security", "responsiblePartnerCompany",
                                                     "shortExternalPubTitle"};

inline constexpr ObjectNames COMMENT_NAMES{
    .reference = "commentRef",
    .reference_ident = "commentRefIdent",
    .reference_items = nullptr,
    .address = "commentAddress",
    .ident = "commentIdent",
    .address_items = "commentAddressItems",
    .code = "commentCode",
    .title = "commentTitle",
};

// Every external publication's address of a document, every comment's address.
inline constexpr const char* EXTERNAL_PUB_ADDRESSES_LOOKUP = "//externalPubAddress";
inline constexpr const char* COMMENT_ADDRESSES_LOOKUP = "//commentAddress";

// From a comment reference: its code and language.
inline constexpr const char* COMMENT_REFERENCE_CODE_LOOKUP = "commentRefIdent/commentCode";
inline constexpr const char* COMMENT_REFERENCE_LANGUAGE_LOOKUP = "commentRefIdent/language";

// The content of a module, where -c looks for references.
inline constexpr const char* CONTENT = "content";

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
inline constexpr const char* LANGUAGE_ANYWHERE_LOOKUP = ".//language";
inline constexpr Names LANGUAGE_CODE{"languageIsoCode", "language"};
inline constexpr const char* LANGUAGE_CODE_LOOKUP = "@languageIsoCode|@language";
inline constexpr Names COUNTRY_CODE{"countryIsoCode", "country"};
inline constexpr const char* COUNTRY_CODE_LOOKUP = "@countryIsoCode|@country";
inline constexpr Names ISSUE_DATE{"issueDate", "issdate"};
inline constexpr const char* ISSUE_DATE_LOOKUP = "issueDate|issdate";
inline constexpr Names TITLE_PARTS[] = {{"techName", "techname"}, {"infoName", "infoname"}};

// What a publication module holds in either vocabulary: its root, its content, the entries
// of the content (each an entry's title, references and entries of its own) and its title.
inline constexpr Names PUB_MODULE_ROOT{"pmodule", "pm"};
inline constexpr Names PUB_MODULE_ENTRY{"pmEntry", "pmentry"};
inline constexpr Names PUB_MODULE_ENTRY_TITLE{"pmEntryTitle", "title"};
inline constexpr const char* PUB_MODULE_CONTENT_LOOKUP = "content|pmcontent";
inline constexpr const char* PUB_MODULE_TITLE_LOOKUP =
    "identAndStatusSection/pmAddress/pmAddressItems/pmTitle|idstatus/pmaddres/pmtitle";
// The same, for a reading that follows a stream: the steps from the root element (the older
// path has one step less).
inline constexpr Names PUB_MODULE_CONTENT{"content", "pmcontent"};
inline constexpr std::array<const char*, 4> PUB_MODULE_TITLE_STEPS[] = {
    {"identAndStatusSection", "pmAddress", "pmAddressItems", "pmTitle"},
    {"idstatus", "pmaddres", "pmtitle", nullptr},
};

// What the reference lister lists, in either vocabulary: data module references (an older
// data management list's entries name a module by addresdm too), publication module
// references, ICN references (an element, or an attribute: infoEntityIdent, the older
// boardno) and comment references; with -c only those below the content (content, a data
// management list's dmlContent, the older dml).
inline constexpr const char* DATA_MODULE_CITATIONS[] = {"dmRef", "refdm", "addresdm"};
inline constexpr Names PUB_MODULE_CITATION = PUB_MODULE_NAMES.reference;
inline constexpr const char* ICN_REFERENCE = "infoEntityRef";
inline constexpr Names ICN_ATTRIBUTE{"infoEntityIdent", "boardno"};
inline constexpr const char* COMMENT_REFERENCE = COMMENT_NAMES.reference;
inline constexpr const char* CONTENT_ELEMENTS[] = {"content", "dmlContent", "dml"};
// The element references below the context node, and the ICN attributes anywhere in the
// document, whatever the context; the first content element of the document.
inline constexpr const char* CITATIONS_LOOKUP =
    ".//dmRef|.//refdm|.//addresdm|.//pmRef|.//refpm|.//infoEntityRef|//@infoEntityIdent|"
    "//@boardno|.//commentRef";
inline constexpr const char* CONTENT_LOOKUP = "//content|//dmlContent|//dml";

// What the object lister reads of an object's identification and status section, in the
// current vocabulary, besides the names above: the section (an ICN metadata file's of its
// own), the ICN metadata address, and of a data module's status its responsible partner
// company, originator and applicability (an enterprise's name, the applicability's display
// text), and the attributes of an extension, a learn code and a date.
inline constexpr const char* IDENT_AND_STATUS_SECTION = "identAndStatusSection";
inline constexpr const char* ICN_METADATA_IDENT_AND_STATUS_SECTION = "imfIdentAndStatusSection";
inline constexpr const char* ICN_METADATA_ADDRESS = "imfAddress";
inline constexpr const char* ICN_METADATA_ADDRESS_ITEMS = "imfAddressItems";
inline constexpr const char* ICN_METADATA_TITLE = "icnTitle";
inline constexpr const char* DATA_MODULE_STATUS = "dmStatus";
inline constexpr const char* RESPONSIBLE_PARTNER_COMPANY = "responsiblePartnerCompany";
inline constexpr const char* ORIGINATOR = "originator";
inline constexpr const char* ENTERPRISE_NAME = "enterpriseName";
inline constexpr const char* APPLICABILITY = "applic";
inline constexpr const char* DISPLAY_TEXT = "displayText";
inline constexpr const char* SIMPLE_PARA = "simplePara";
inline constexpr const char* EXTENSION_PRODUCER = "extensionProducer";
inline constexpr const char* EXTENSION_CODE = "extensionCode";
inline constexpr const char* LEARN_CODE = "learnCode";
inline constexpr const char* LEARN_EVENT_CODE = "learnEventCode";
inline constexpr const char* YEAR = "year";
inline constexpr const char* MONTH = "month";
inline constexpr const char* DAY = "day";

// The references that --check adds, in either vocabulary: internal references (internalRef
// with its id and target type; the older xref with xrefid and xidtype), ICN references (an
// infoEntityRef element, an infoEntityIdent attribute, the older boardno: ICN_REFERENCE,
// ICN_ATTRIBUTE), applicability references (an applicRefId naming an applic or an applicRef),
// fragment references (a module reference's referredFragment), the ICN that an ICN
// metadata file's identification names (imfIdent's imfCode), and comment references
// (COMMENT_NAMES).
inline constexpr Names INTERNAL_REFERENCE{"internalRef", "xref"};
inline constexpr Names INTERNAL_REFERENCE_ID{"internalRefId", "xrefid"};
inline constexpr Names INTERNAL_REFERENCE_TYPE{"internalRefTargetType", "xidtype"};
inline constexpr const char* ICN_REFERENCE_IDENT = "infoEntityRefIdent";
inline constexpr const char* APPLICABILITY_REFERENCE_ID = "applicRefId";
inline constexpr const char* APPLICABILITY_TARGETS[] = {APPLICABILITY, "applicRef"};
inline constexpr const char* FRAGMENT_REFERENCE = "referredFragment";
inline constexpr const char* ICN_METADATA_IDENT = "imfIdent";
inline constexpr const char* ICN_METADATA_CODE = "imfCode";
inline constexpr const char* ICN_METADATA_ICN = "imfIdentIcn";

// An internal reference's target type and an element it allows, as the sample CSDBs use
// them; a type that is not here is not checked. The older xidtype values follow.
struct TargetType {
    const char* type;
    const char* element;
};
inline constexpr TargetType INTERNAL_TARGET_TYPES[] = {
    {"irtt01", "figure"},
    {"irtt02", "table"},
    {"irtt04", "supplyDescr"},
    {"irtt05", "supportEquipDescr"},
    {"irtt05", "embeddedSupportEquipDescr"},
    {"irtt05", "toolRef"},
    {"irtt06", "spareDescr"},
    {"irtt06", "embeddedSpareDescr"},
    {"irtt07", "levelledPara"},
    {"irtt08", "proceduralStep"},
    {"irtt11", "hotspot"},
    {"irtt13", "zoneRef"},
    {"irtt14", "workLocation"},
    {"figure", "figure"},
    {"table", "table"},
    {"hotspot", "hotspot"},
};

} // namespace pellux
