// The views of a registered entry's items, kept packed for the html report's trees, come back
// as they were made: presence, form and text of each slot in both vocabularies, an empty form
// or text told from none, and those the two vocabularies share kept once.
#include "linkaudit/publication_tree.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace pellux;
using namespace pellux::linkaudit;

namespace {

std::string describe(const ItemViews& views) {
    std::string text;
    for (const ItemView& view : views)
        text += std::string(view.present ? "+" : "-") + "[" + view.form.value_or("(none)") + "|" +
                view.text.value_or("(none)") + "]";
    return text;
}

TEST(LinkauditEntryItems, GivesBackTheViewsItWasMadeOf) {
    std::array<ItemViews, 2> made;
    made[0][0] = {true, "<issueDate year=\"2026\"/>", ""};
    made[1][0] = {true, "<issdate year=\"2026\"/>", ""};   // the same text, another form
    made[0][1] = {true, std::nullopt, "Title &amp; more"}; // no form: told by its text
    made[1][1] = {true, std::nullopt, "Title &amp; more"}; // both the same
    made[0][2] = {true, "", std::nullopt};                 // an empty form, no text
    made[1][2] = {false, std::nullopt, std::nullopt};      // not in the other vocabulary
    made[1][3] = {true, "<x>" + std::string(300, 'a') + "</x>", "long"}; // sizes past a byte
    EntryItems items(made);
    EXPECT_TRUE(items.held());
    EXPECT_EQ(describe(items.views(Vocabulary::CURRENT)), describe(made[0]));
    EXPECT_EQ(describe(items.views(Vocabulary::OLDER)), describe(made[1]));
}

TEST(LinkauditEntryItems, AnEntryWithoutItemsHoldsNone) {
    EntryItems none;
    EXPECT_FALSE(none.held());
    EXPECT_EQ(describe(none.views(Vocabulary::OLDER)), describe(ItemViews{}));
    // Held, though no item is there.
    EXPECT_TRUE(EntryItems(std::array<ItemViews, 2>{}).held());
}

} // namespace
