// The json records of the object lister's rows: the cells under the names of the columns that
// each kind's rows carry.
#include "core/run/json_output.hpp"
#include "inventory/columns.hpp"
#include "inventory/json_rows.hpp"

#include <gtest/gtest.h>

using namespace pellux;
using namespace pellux::inventory;

namespace {

std::string cells(std::initializer_list<const char*> texts) {
    std::string row;
    for (const char* text : texts)
        row.append(text).push_back(CELL_END);
    return row;
}

} // namespace

TEST(InventoryJsonRows, NamesPerKindAndCellsThatHoldTabs) {
    unsigned t = SHOW_FILENAME | SHOW_CODE | SHOW_TECH_NAME | SHOW_INFO_NAME | SHOW_RPC;
    EXPECT_EQ(json_line(row_json(ObjectKind::DATA_MODULE, t,
                                 cells({"DMC-A.XML", "A", "Engine\tpart", " ", "RPC"}))),
              "{\"FILENAME\":\"DMC-A.XML\",\"CODE\":\"A\",\"TECH NAME/TITLE\":\"Engine\\tpart\","
              "\"INFO NAME\":\" \",\"RPC\":\"RPC\"}\n");
    // Other kinds have one title cell, under the first title column's name, and no RPC.
    EXPECT_EQ(json_line(row_json(ObjectKind::PUB_MODULE, t, cells({"PMC-P.XML", "P", "Manual"}))),
              "{\"FILENAME\":\"PMC-P.XML\",\"CODE\":\"P\",\"TECH NAME/TITLE\":\"Manual\"}\n");
    EXPECT_EQ(row_names(ObjectKind::COMMENT, SHOW_TECH_NAME | SHOW_LANG),
              (std::vector<std::string>{"LANG"}));
    EXPECT_EQ(row_names(ObjectKind::ICN_METADATA, SHOW_TITLE | SHOW_ISSUE | SHOW_APPLIC),
              (std::vector<std::string>{"ISSUE", "TITLE"}));
    EXPECT_EQ(row_text(cells({"a", "b\tc", ""})), "a\tb\tc\t\t\n");
    EXPECT_EQ(row_text(""), "\n");
}
