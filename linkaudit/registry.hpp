// The address registry: the address elements of the source objects, in registration order,
// each kept compactly (its codes, and for updates its items in packed form), and an index
// that finds the entries a reference code matches.
#pragma once

#include "core/base/result.hpp"
#include "core/xml/xml_handles.hpp"
#include "linkaudit/code_pool.hpp"
#include "linkaudit/identity.hpp"
#include "linkaudit/item_form.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellux::linkaudit {

// One registry entry as a worker prepares it from a source, before it is registered: the
// address's kind, its codes and, only when updates will copy from it, a copy of the address's
// items, packed (see copy_items; unpack_tree rebuilds it).
struct RegistryEntry {
    Kind kind = Kind::NONE;
    Vocabulary vocabulary = Vocabulary::CURRENT; // of the address element
    // Data and publication modules: the code under each issue/language combination
    // (Switches::index order); external publications: the code in the first place.
    std::array<std::string, 4> codes;
    std::string copy;     // empty unless kept
    bool recoded = false; // the -s object's: with -m, the references that match it are recoded
    // With a copy of the items for a run that settles targets from their records: the forms
    // of the items (see item_forms_by_slot).
    std::unique_ptr<const ItemForms> forms;
    // With --check=fragments: the ids of the source's elements, sorted, each once.
    std::vector<std::string> ids;
};

// How much of an address an entry keeps.
enum class AddressCopy {
    NONE,  // the codes alone: nothing copies from the entry
    ITEMS, // what updates copy: the address items (see source_items), with the elements that
           // lead to them from the address, so that source_items finds copies of the same items
};

// The address items `found` in `address` and the elements on the way to them, copied in
// document order (the items whole, the elements between with their attributes only), their
// entity references expanded with the entities of address's document (see
// expand_entity_references); null when a copy cannot be made. Lookups that take the first
// match in document order find in it copies of what they find in the address, as nothing that
// precedes an item on its way is left out. The copy belongs to no document.
XmlNode copy_items(xmlNode* address, const AddressItems& found);

// Prepares the entry of `address` (a data module, publication module, external publication
// or comment address, as Registry::add takes it), with the copy `copy` asks for, packed,
// and, given `forms`, the forms of its items judged so; `address` is only read. Fails when
// the copy cannot be made (libxml2 ran out of memory).
Expected<RegistryEntry> prepare_entry(xmlNode* address, AddressCopy copy, bool recoded,
                                      std::optional<Likeness> forms = std::nullopt);

class Registry {
  public:
    Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // Appends a prepared entry as the next one and indexes it, taking its copy (if any).
    void add(RegistryEntry&& entry);

    size_t size() const { return kinds_.size(); }
    // The copy of the items of entry number `position` (0 = first registered), rebuilt: an
    // address element, with the items and the elements on the way to them, that belongs to no
    // document and to the caller. Null for an entry registered without its copy. Throws
    // std::bad_alloc when libxml2 cannot make it.
    XmlNode copy(size_t position) const;
    // The vocabulary of entry number `position`'s address.
    Vocabulary vocabulary(size_t position) const {
        return older_[position] ? Vocabulary::OLDER : Vocabulary::CURRENT;
    }
    // The forms of the items of entry number `position`, when it was prepared with them;
    // nullopt otherwise. Views into the registry.
    std::optional<ItemFormViews> forms(size_t position) const;
    // The forms, judged by `likeness`, of the items that entry number `position` gives a
    // reference of the other vocabulary than its address's: those of its copy translated, as
    // update_address_items translates it. Made from the copy when asked (only references that
    // match across vocabularies need them, and the translation is kept by none); nullopt for
    // an entry without a copy or one that is not translated.
    std::optional<ItemForms> translated_forms(size_t position, Likeness likeness) const;
    // Whether entry number `position` is the -s object's, whose references -m recodes.
    bool recoded(size_t position) const { return recoded_[position]; }
    // Whether entry number `position` was prepared with the id `id` among its source's ids.
    bool holds_id(size_t position, const std::string& id) const;

    // The first position at or after `from` whose entry is of `kind` and whose code, built
    // with `switches`, equals `code`; NPOS when there is none. For the code shown for that
    // match, use `code` itself: the two are equal.
    size_t find(Kind kind, Switches switches, const std::string& code, size_t from) const;

    static constexpr size_t NPOS = static_cast<size_t>(-1);

    // The issue and language parts ("_001-00", "_en-US"; empty when the entry has none) of
    // one registered module, as its codes carry them; views into the registry's index.
    struct Variant {
        std::string_view issue;
        std::string_view language;
    };
    // The variants of the data or publication module entries of `kind` whose code without
    // issue and language is `bare`, in registry order; empty for any other kind or code.
    std::vector<Variant> variants(Kind kind, const std::string& bare) const;

    // The registry's codes, each once: the codes its entries are found by, which the
    // references recorded between the two phases share (see RecordedReferences::intern).
    CodePool& codes() { return codes_; }

  private:
    // An entry is found under up to four codes (its slots: the Switches::index of a data or
    // publication module's, 0 for an external publication's, 0 and 2 for a comment's). Each
    // (entry, slot) is a link, numbered position * SLOTS + slot; the links of one code form a
    // chain in registration order, so that the entries of a code are found in that order.
    static constexpr uint32_t SLOTS = 4;
    static constexpr uint32_t END = 0; // links are kept as number + 1

    void index(const RegistryEntry& entry, size_t position);
    void link(const std::string& code, size_t position, uint32_t slot);

    std::vector<Kind> kinds_;
    std::vector<bool> recoded_;
    std::vector<bool> older_; // per entry: its address is of the older vocabulary
    CodePool codes_;
    // Per entry up to the last prepared with a copy: its packed copy's number in codes_ + 1,
    // NONE without one.
    std::vector<uint32_t> copies_;
    // Per entry up to the last prepared with forms: the numbers of its items' forms in codes_
    // + 1 by slot (NONE where there is no form), or all NONE and not `held`.
    struct Forms {
        std::array<uint32_t, 5> ids{};
        bool held = false;
    };
    std::vector<Forms> forms_;
    static constexpr uint32_t NONE = 0;
    std::vector<uint32_t> first_; // per code: its first link + 1
    std::vector<uint32_t> last_;  // per code: its last link + 1
    std::vector<uint32_t> next_;  // per link: the next link of its code + 1, END at the end
    // Per data or publication module entry, the numbers of its codes with the issue part
    // alone and with the language part alone (the parts variants() shows).
    std::vector<std::array<uint32_t, 2>> variant_codes_;
    // Per entry up to the last prepared with ids: its source's ids in their order, each ended
    // by a NUL byte (which no id holds), empty for the others: a module has many.
    std::vector<std::string> ids_;
};

} // namespace pellux::linkaudit
