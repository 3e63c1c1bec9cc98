/*
 * Turns address elements into compact entries and finds them again by code. prepare_entry works on
 * one address without touching the registry: it collects the items, packs a copy of them and
 * composes the codes. Registry::add then appends the entry, interning its copy, forms and codes in
 * one shared pool and threading the codes into chains, which find and variants walk. The tables
 * share the entry's position as their index, but those of copies, forms and ids can be shorter
 * than the registry, so their readers check the bound first.
 */
#include "linkaudit/registry.hpp"

#include "core/csdb/codes.hpp"
#include "core/xml/packed_tree.hpp"
#include "linkaudit/update.hpp"
#include "linkaudit/vocabulary.hpp"

#include <libxml/xpath.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace pellux::linkaudit {

Registry::Registry() = default;

// Each item's path is gathered upwards and copied from the top down, so that a node's parent
// already has its copy when the node is attached. An item that does not lie under the address
// meets no copied parent, and the result is null.
XmlNode copy_items(xmlNode* address, const AddressItems& found) {
    XmlNode root(xmlCopyNode(address, 2));
    if (!root)
        return {};
    std::vector<xmlNode*> items;
    for (xmlNode* item : found) {
        if (item != nullptr && std::find(items.begin(), items.end(), item) == items.end())
            items.push_back(item);
    }
    // xmlXPathCmpNodes gives 1 when its first node comes earlier in the document. The sort is
    // needed because xmlAddChild appends: the copies stand in document order only if the items
    // arrive in it.
    std::sort(items.begin(), items.end(),
              [](xmlNode* a, xmlNode* b) { return xmlXPathCmpNodes(a, b) == 1; });
    std::vector<std::pair<const xmlNode*, xmlNode*>> copies = {{address, root.get()}};
    auto copy_of = [&](const xmlNode* node) -> xmlNode* {
        for (const auto& [original, copy] : copies) {
            if (original == node)
                return copy;
        }
        return nullptr;
    };
    for (xmlNode* item : items) {
        std::vector<xmlNode*> way; // from the item up to just below the address
        for (xmlNode* up = item; up != nullptr && up != address; up = up->parent)
            way.push_back(up);
        for (auto at = way.rbegin(); at != way.rend(); ++at) {
            // Two items under one element share its copy: the second walk skips it and adds only
            // what lies below.
            if (copy_of(*at) != nullptr)
                continue;
            xmlNode* parent = copy_of((*at)->parent);
            // Mode 1 copies the item with its whole subtree; mode 2 copies an element in between
            // without its children, so siblings that are not items stay out.
            xmlNode* copy = xmlCopyNode(*at, *at == item ? 1 : 2);
            if (parent == nullptr || copy == nullptr) {
                // This copy hangs in no tree yet, so it needs an owner to free it; root frees
                // those already attached.
                XmlNode discard(copy);
                return {};
            }
            xmlAddChild(parent, copy);
            copies.push_back({*at, copy});
        }
    }
    // While the source's entities are at hand: the copy belongs to no document, and what a
    // reference to one of them stands for is known only here. A reference that cannot be
    // expanded stays, and a target that would take it is not written (replace_node).
    expand_entity_references(root.get(), address->doc);
    return root;
}

Expected<RegistryEntry> prepare_entry(xmlNode* address, AddressCopy copy, bool recoded,
                                      std::optional<Likeness> forms) {
    RegistryEntry entry;
    entry.recoded = recoded;
    entry.kind = address_kind(address);
    entry.vocabulary = address_vocabulary(address);
    AddressItems items{};
    if (copy == AddressCopy::ITEMS || forms)
        items = source_items(entry.kind, address);
    if (copy != AddressCopy::NONE) {
        // Made whole and then packed: a copy's nodes cost many times their packed form, and
        // only the targets written again need them back.
        XmlNode nodes = copy_items(address, items);
        if (!nodes)
            return Cause::of_errno(ENOMEM, "xmlCopyNode");
        std::optional<std::string> packed = pack_tree(nodes.get());
        if (!packed)
            return Cause::because("the address's items cannot be kept");
        entry.copy = std::move(*packed);
    }
    if (forms)
        entry.forms = std::make_unique<const ItemForms>(item_forms_by_slot(items, *forms));
    xmlNode* ident = address_ident(entry.kind, address);
    if (entry.kind == Kind::EXTERNAL_PUB) {
        build_external_pub_code(entry.codes[0], ident);
    } else if (entry.kind == Kind::COMMENT) {
        // A comment's code has no issue part: slots 0 and 2 are filled and 1 and 3 stay empty, as
        // index and find expect.
        build_comment_code(entry.codes[0], ident, false);
        build_comment_code(entry.codes[static_cast<size_t>(Switches{false, true}.index())], ident,
                           true);
    } else if (entry.kind == Kind::DATA_MODULE || entry.kind == Kind::PUB_MODULE) {
        // The parts are read once; each combination composes them exactly as build_dm_code
        // and build_pm_code would with those switches.
        CodeParts parts =
            entry.kind == Kind::DATA_MODULE ? dm_code_parts(ident) : pm_code_parts(ident);
        for (int issue = 0; issue < 2; ++issue) {
            for (int language = 0; language < 2; ++language) {
                Switches switches{issue == 1, language == 1};
                parts.compose(entry.codes[static_cast<size_t>(switches.index())],
                              switches.with_issue, switches.with_language);
            }
        }
    }
    return entry;
}

void Registry::add(RegistryEntry&& entry) {
    size_t position = kinds_.size();
    kinds_.push_back(entry.kind);
    recoded_.push_back(entry.recoded);
    older_.push_back(entry.vocabulary == Vocabulary::OLDER);
    if (!entry.copy.empty()) {
        // Grows the table only as far as this entry. If entries 0 and 1 came without a copy and
        // entry 2 brings one, it becomes NONE, NONE, number + 1.
        copies_.resize(position + 1, NONE);
        copies_.back() = codes_.intern(entry.copy) + 1;
    }
    if (entry.forms) {
        forms_.resize(position + 1);
        Forms& forms = forms_.back();
        // Tells an entry whose items all lack a form from one prepared without forms, as both have
        // NONE in each slot.
        forms.held = true;
        for (size_t slot = 0; slot < forms.ids.size(); ++slot) {
            if (const std::optional<std::string>& form = (*entry.forms)[slot])
                forms.ids[slot] = codes_.intern(*form) + 1;
        }
    }
    if (!entry.ids.empty()) {
        // The ids "a" and "bc" become a, NUL, b, c, NUL. They must arrive sorted, because holds_id
        // searches these bytes by halves.
        ids_.resize(position + 1);
        std::string& ids = ids_.back();
        for (const std::string& id : entry.ids) {
            ids += id;
            ids += '\0';
        }
        ids.shrink_to_fit();
        entry.ids.clear();
    }
    index(entry, position);
}

XmlNode Registry::copy(size_t position) const {
    uint32_t id = position < copies_.size() ? copies_[position] : NONE;
    return id == NONE ? XmlNode() : unpack_tree(codes_.text(id - 1));
}

std::optional<ItemFormViews> Registry::forms(size_t position) const {
    if (position >= forms_.size() || !forms_[position].held)
        return std::nullopt;
    ItemFormViews views;
    for (size_t slot = 0; slot < views.size(); ++slot) {
        if (uint32_t id = forms_[position].ids[slot]; id != NONE)
            views[slot] = codes_.text(id - 1);
    }
    return views;
}

std::optional<ItemForms> Registry::translated_forms(size_t position, Likeness likeness) const {
    XmlNode source = copy(position);
    XmlNode translated = translated_address(kinds_[position], source.get());
    if (!translated)
        return std::nullopt;
    // The result holds strings of its own, not views as forms gives, since both trees are freed on
    // return.
    return item_forms_by_slot(source_items(kinds_[position], translated.get()), likeness);
}

bool Registry::holds_id(size_t position, const std::string& id) const {
    if (position >= ids_.size())
        return false;
    // A binary search over the bytes: the range [low, high) always holds whole ids.
    std::string_view ids = ids_[position];
    size_t low = 0;
    size_t high = ids.size();
    while (low < high) {
        // The middle may fall inside an id, so start moves back to the id's first byte. With "a"
        // and "bc" stored in 5 bytes, a search for "a" tries offset 2, finds "bc" and sets high to
        // 2; the next middle, 1, moves back to 0 and matches.
        size_t start = low + (high - low) / 2;
        while (start > low && ids[start - 1] != '\0')
            --start;
        size_t end = ids.find('\0', start);
        std::string_view at = ids.substr(start, end - start);
        if (at == id)
            return true;
        if (at < id)
            low = end + 1;
        else
            high = start;
    }
    return false;
}

void Registry::link(const std::string& code, size_t position, uint32_t slot) {
    uint32_t id = codes_.intern(code);
    if (id >= first_.size()) {
        // The pool numbers packed copies and forms too, so a new code's number may skip several
        // places; those keep END, meaning no link.
        first_.resize(id + 1, END);
        last_.resize(id + 1, END);
    }
    // Position 3 with slot 2 gives 3 * 4 + 2 + 1 = 15; find takes off the 1 and gets back 14 / 4 =
    // 3 and 14 % 4 = 2.
    auto number = static_cast<uint32_t>(position * SLOTS + slot) + 1;
    if (first_[id] == END)
        first_[id] = number;
    else
        next_[last_[id] - 1] = number;
    last_[id] = number;
}

void Registry::index(const RegistryEntry& entry, size_t position) {
    // Positions and links are numbered in 32 bits.
    if (position >= UINT32_MAX / SLOTS)
        throw std::length_error("too many registered objects");
    // Reserves four links for an entry of whatever kind, so that number - 1 indexes next_
    // directly. It must precede link, which counts on a new link's place holding END.
    next_.resize((position + 1) * SLOTS, END);
    if (entry.kind == Kind::EXTERNAL_PUB) {
        link(entry.codes[0], position, 0);
        return;
    }
    if (entry.kind == Kind::COMMENT) {
        for (int with_language = 0; with_language < 2; ++with_language) {
            auto i = static_cast<uint32_t>(Switches{false, with_language == 1}.index());
            link(entry.codes[i], position, i);
        }
        return;
    }
    // Entries of other kinds keep their position but get no links, so find does not return them.
    if (entry.kind != Kind::DATA_MODULE && entry.kind != Kind::PUB_MODULE)
        return;
    for (uint32_t i = 0; i < SLOTS; ++i)
        link(entry.codes[i], position, i);
    // The codes with the issue part alone (slot 1) and the language part alone (2).
    if (variant_codes_.size() <= position)
        variant_codes_.resize(position + 1);
    variant_codes_[position] = {codes_.intern(entry.codes[1]), codes_.intern(entry.codes[2])};
}

size_t Registry::find(Kind kind, Switches switches, const std::string& code, size_t from) const {
    uint32_t slot = 0;
    switch (kind) {
    case Kind::DATA_MODULE:
    case Kind::PUB_MODULE:
        slot = static_cast<uint32_t>(switches.index());
        break;
    case Kind::EXTERNAL_PUB:
        break;
    case Kind::COMMENT:
        slot = static_cast<uint32_t>(Switches{false, switches.with_language}.index());
        break;
    default:
        return NPOS;
    }
    std::optional<uint32_t> id = codes_.find(code);
    // A text can be in the pool without being an entry's code, so finding its number does not yet
    // prove a match.
    if (!id || *id >= first_.size())
        return NPOS;
    for (uint32_t number = first_[*id]; number != END; number = next_[number - 1]) {
        size_t position = (number - 1) / SLOTS;
        // Combinations that compose the same code put one entry into the chain several times,
        // hence the slot test. Positions never decrease along a chain, so the first hit is the
        // lowest; passing it plus one as from gives the next.
        if ((number - 1) % SLOTS == slot && kinds_[position] == kind && position >= from)
            return position;
    }
    return NPOS;
}

std::vector<Registry::Variant> Registry::variants(Kind kind, const std::string& bare) const {
    std::vector<Variant> found;
    if (kind != Kind::DATA_MODULE && kind != Kind::PUB_MODULE)
        return found;
    std::optional<uint32_t> id = codes_.find(bare);
    if (!id || *id >= first_.size())
        return found;
    for (uint32_t number = first_[*id]; number != END; number = next_[number - 1]) {
        size_t position = (number - 1) / SLOTS;
        if ((number - 1) % SLOTS != 0 || kinds_[position] != kind)
            continue;
        const auto& codes = variant_codes_[position];
        // Both codes begin with the bare one, so cutting off its length leaves the part:
        // "_001-00", or an empty view where the code equals the bare one.
        found.push_back(
            {codes_.text(codes[0]).substr(bare.size()), codes_.text(codes[1]).substr(bare.size())});
    }
    return found;
}

} // namespace pellux::linkaudit
