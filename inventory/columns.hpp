// The columns of the object listing: their bits in `columns` and the header row.
#pragma once

#include "inventory/discovery.hpp"

#include <string>
#include <vector>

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

// The header texts of the columns that `columns` selects, in column order.
std::vector<std::string> header_names(unsigned columns);

// The header texts of the cells that a row of an object of `kind` carries, in order: those
// of the header less the columns the kind has no cell for (publication modules, comments
// and ICN metadata files have one title cell, and only with a single title or both names).
std::vector<std::string> row_names(ObjectKind kind, unsigned columns);

} // namespace pellux::inventory
