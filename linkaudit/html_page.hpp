// The fixed parts of the html report's page: its style sheet and its script, written inline
// so that the page needs no other file.
#pragma once

namespace pellux::linkaudit {

// The style sheet, for the screen and for print.
extern const char* const PAGE_STYLE;

// The script of the findings' filter box and sortable columns (plain DOM, no framework);
// the page is whole without it.
extern const char* const PAGE_SCRIPT;

} // namespace pellux::linkaudit
