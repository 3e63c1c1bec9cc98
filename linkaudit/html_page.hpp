// The fixed parts of the checker's html pages (the report's and the queries'): their style
// sheet and their script, written inline so that a page needs no other file.
#pragma once

#include <string>

namespace pellux::linkaudit {

// The style sheet, for the screen and for print.
extern const char* const PAGE_STYLE;

// The script of the filter box and sortable columns of the table "findings-table" (plain
// DOM, no framework), which counts the rows shown as `rows` ("findings"); the page is whole
// without it.
std::string page_script(const char* rows);

} // namespace pellux::linkaudit
