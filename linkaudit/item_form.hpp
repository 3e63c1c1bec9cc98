// Telling, without the target at hand, whether an update would change a reference: the
// address items the update would replace are recorded while the target is read, as forms that
// are equal exactly when putting one item in the place of the other changes nothing.
#pragma once

#include "core/xml/xml_handles.hpp"
#include "linkaudit/settings.hpp"
#include "linkaudit/update.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pellux::linkaudit {

// How replacing an item by another is judged to change nothing.
enum class Likeness {
    EXACT, // the copy would be written as the same bytes (the whole write)
    // The copy would be left out as --keep-format leaves it out: the same but for white
    // space between elements (the indentation a copy brings from its source).
    IGNORING_INDENTATION,
};

// How a run judges: as --keep-format leaves a replacement out, or as the whole write writes
// it.
inline Likeness likeness_of(const CheckerSettings& settings) {
    return settings.keep_format ? Likeness::IGNORING_INDENTATION : Likeness::EXACT;
}

// The forms of the items in the slots named by `mask` (bit i for slot i), each one's length
// before it, in slot order. nullopt when an item in the mask is missing or cannot be judged
// by its form: it holds an entity reference or a reference element, a node of another kind
// than elements, text, comments and processing instructions, or (EXACT) a namespace. Two
// items whose forms are equal (the replaced item's name does not count, as the copy takes
// it) may replace each other with no change to the target.
std::optional<std::string> item_forms(const AddressItems& items, uint8_t mask, Likeness likeness);

// The form of each item of an address by slot, as item_forms gives it without its length;
// nullopt where there is no item or it cannot be judged by its form.
using ItemForms = std::array<std::optional<std::string>, 5>;
ItemForms item_forms_by_slot(const AddressItems& items, Likeness likeness);
// Forms by slot, as views of texts kept elsewhere.
using ItemFormViews = std::array<std::optional<std::string_view>, 5>;

// Whether `recorded` (as item_forms gave it for the slots of `mask`) holds the forms of
// `forms` in the same slots: true exactly when item_forms of the items behind `forms` would
// give `recorded`.
bool same_forms(std::string_view recorded, uint8_t mask, const ItemFormViews& forms);

// The mask of the slots of `items` that hold an item.
uint8_t item_mask(const AddressItems& items);

} // namespace pellux::linkaudit
