// The object lister's json format: one JSON Lines record per row, keyed by the column names.
#pragma once

#include "core/run/json_output.hpp"
#include "inventory/discovery.hpp"

#include <string_view>

namespace pellux::inventory {

// Ends each cell of a row while it is made: a byte that no XML text holds, so that cells may
// hold tabs and line feeds; the text format writes a tab in its place.
inline constexpr char CELL_END = '\0';

// The record of one row of an object of `kind`: its cells (each ended by CELL_END) under the
// header names of the columns the kind's rows carry, in column order.
Json row_json(ObjectKind kind, unsigned columns, std::string_view cells);

// The row as the text format writes it: each CELL_END a tab, then the line end.
std::string row_text(std::string_view cells);

} // namespace pellux::inventory
