/*
 * Turns a set of column bits into header texts; header_names sets their order by the order of its
 * calls, and row_names and print_header both build on it.
 */
#include "inventory/columns.hpp"

#include "core/run/output.hpp"

#include <cstdio>
#include <string>

namespace pellux::inventory {

std::vector<std::string> header_names(unsigned columns) {
    std::vector<std::string> names;
    auto add = [&](unsigned bit, const char* name) {
        if (columns & bit)
            names.emplace_back(name);
    };
    add(SHOW_FILENAME, "FILENAME");
    add(SHOW_CODE, "CODE");
    add(SHOW_LANG, "LANG");
    add(SHOW_ISSUE, "ISSUE");
    add(SHOW_DATE, "DATE");
    if (columns & SHOW_TITLE) {
        names.emplace_back("TITLE");
    } else {
        add(SHOW_TECH_NAME, "TECH NAME/TITLE");
        add(SHOW_INFO_NAME, "INFO NAME");
    }
    add(SHOW_RPC, "RPC");
    add(SHOW_ORIG, "ORIG");
    add(SHOW_APPLIC, "APPLIC");
    return names;
}

std::vector<std::string> row_names(ObjectKind kind, unsigned columns) {
    if (kind == ObjectKind::DATA_MODULE)
        return header_names(columns);
    unsigned kept = columns & (SHOW_FILENAME | SHOW_CODE | SHOW_LANG | SHOW_ISSUE | SHOW_DATE);
    // One name alone gives no title cell here: SHOW_FILENAME | SHOW_TECH_NAME yields just
    // FILENAME, while adding SHOW_INFO_NAME yields FILENAME, TECH NAME/TITLE.
    bool single_title =
        (columns & SHOW_TITLE) || ((columns & SHOW_TECH_NAME) && (columns & SHOW_INFO_NAME));
    std::vector<std::string> names = header_names(kept);
    if (single_title)
        names.emplace_back((columns & SHOW_TITLE) ? "TITLE" : "TECH NAME/TITLE");
    return names;
}

void print_header(unsigned columns) {
    std::string row;
    // The last name gets its tab too, so a header for the file name alone is "FILENAME\t\n" and
    // one with no columns is a bare newline.
    for (const std::string& name : header_names(columns))
        row += name + '\t';
    row += '\n';
    print_out(row);
}

} // namespace pellux::inventory
