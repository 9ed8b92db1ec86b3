#pragma once

// Keeping an area's cell groups (AreaCells::CellGroups) current through a change to one cell, so that
// the path questions after it need not work the groups out again for the whole map.
//
// Only whether the cell blocks matters, and it changes the moves of the cells around it and no
// others. A cell that stops blocking joins the groups of the cells it can step to into one, itself
// included. A cell that starts blocking leaves its group, and may split it: the group stays whole
// when its cells around the changed one still reach each other, which a flood from one of them
// finds out, near the cell in the usual cases; a part cut off takes a group number of its own.

#include <cstdint>

#include "world/cartographer.hpp"

namespace ormela::world {

// Whether a path may not enter (x, y): outside the map's stated size or its rows, marked, or a tile
// nobody walks on (the Cartographer's is_blocking, read from the flat cells).
bool blocks_path(const Carte& map, const AreaCells& cells, std::int64_t x, std::int64_t y);

// After the cell (x, y) changed and the moves around it were worked out again: when the groups were
// current for `version_before`, makes them current for the area's map version now (they stay out of
// date only when the group numbers run out). `blocked_before`: whether the cell blocked before the
// change.
void follow_cell_in_groups(AreaCells& cells, const Carte& map, std::int32_t x, std::int32_t y, bool blocked_before,
                           std::uint64_t version_before);

}  // namespace ormela::world
