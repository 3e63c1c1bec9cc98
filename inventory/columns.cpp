#include "inventory/columns.hpp"

#include <cstdio>
#include <string>

namespace pellux::inventory {

void print_header(unsigned columns) {
    std::string row;
    if (columns & SHOW_FILENAME)
        row += "FILENAME\t";
    if (columns & SHOW_CODE)
        row += "CODE\t";
    if (columns & SHOW_LANG)
        row += "LANG\t";
    if (columns & SHOW_ISSUE)
        row += "ISSUE\t";
    if (columns & SHOW_DATE)
        row += "DATE\t";
    if (columns & SHOW_TITLE) {
        row += "TITLE\t";
    } else {
        if (columns & SHOW_TECH_NAME)
            row += "TECH NAME/TITLE\t";
        if (columns & SHOW_INFO_NAME)
            row += "INFO NAME\t";
    }
    if (columns & SHOW_RPC)
        row += "RPC\t";
    if (columns & SHOW_ORIG)
        row += "ORIG\t";
    if (columns & SHOW_APPLIC)
        row += "APPLIC\t";
    row += '\n';
    std::fwrite(row.data(), 1, row.size(), stdout);
}

} // namespace pellux::inventory
