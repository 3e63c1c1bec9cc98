/*
 * Turns a finished row, a string of cells each ended by CELL_END, into a JSON record or a line of
 * tab-separated text.
 */
#include "inventory/json_rows.hpp"

#include "inventory/columns.hpp"

namespace pellux::inventory {

Json row_json(ObjectKind kind, unsigned columns, std::string_view cells) {
    Json record = Json::object();
    std::vector<std::string> names = row_names(kind, columns);
    size_t at = 0;
    for (const std::string& name : names) {
        size_t end = cells.find(CELL_END, at);
        // Cells that run out before the names leave the remaining names out of the record.
        if (end == std::string_view::npos)
            break;
        record[name] = std::string(cells.substr(at, end - at));
        at = end + 1;
    }
    return record;
}

std::string row_text(std::string_view cells) {
    std::string text(cells);
    for (char& c : text) {
        if (c == CELL_END)
            c = '\t';
    }
    text += '\n';
    return text;
}

} // namespace pellux::inventory
