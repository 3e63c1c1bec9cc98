// The columns of the object listing: their bits in `columns` and the header row.
#pragma once

namespace pellux::inventory {

// Column bits. The order of the columns in a row is fixed (file name, code, language,
// issue, date, titles, responsible partner company, originator, applicability), whatever
// the bit values.
inline constexpr unsigned SHOW_DATE = 0x001;
inline constexpr unsigned SHOW_RPC = 0x002;
inline constexpr unsigned SHOW_ORIG = 0x004;
inline constexpr unsigned SHOW_TECH_NAME = 0x008;
inline constexpr unsigned SHOW_INFO_NAME = 0x010;
inline constexpr unsigned SHOW_APPLIC = 0x020;
inline constexpr unsigned SHOW_TITLE = 0x040; // one title cell; wins over the two above
inline constexpr unsigned SHOW_FILENAME = 0x080;
inline constexpr unsigned SHOW_CODE = 0x100;
inline constexpr unsigned SHOW_ISSUE = 0x200;
inline constexpr unsigned SHOW_LANG = 0x400;

// What -A adds: every column but the single title.
inline constexpr unsigned SHOW_ALL_BUT_TITLE = 0x7BF;

// Writes the header row for `columns` on standard output; cannot fail.
void print_header(unsigned columns);

} // namespace pellux::inventory
