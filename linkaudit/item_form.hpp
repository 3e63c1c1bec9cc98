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

// The form of each item of an address by slot; nullopt where there is no item or it cannot
// be judged by its form: it holds an entity reference or a reference element, a node of
// another kind than elements, text, comments and processing instructions, or (EXACT) a
// namespace. Two items whose forms are equal (the replaced item's name does not count, as
// the copy takes it) may replace each other with no change to the target.
using ItemForms = std::array<std::optional<std::string>, 5>;
ItemForms item_forms_by_slot(const AddressItems& items, Likeness likeness);
// Forms by slot, as views of texts kept elsewhere.
using ItemFormViews = std::array<std::optional<std::string_view>, 5>;

// The mask of the slots of `items` that hold an item.
uint8_t item_mask(const AddressItems& items);

} // namespace pellux::linkaudit
