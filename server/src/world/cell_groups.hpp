#pragma once

// Keeping an area's cell groups (AreaCells::CellGroups) current through a change to one cell, so that
// the path questions after it need not work the groups out again for the whole map.
//
// Only whether the cell blocks matters, and it changes the moves of the cells around it and no
// others. A cell that stops blocking joins the groups of the cells it can step to into one, itself
// included. A cell that starts blocking leaves its group, and may split it: the group stays whole
// when its cells around the changed one still reach each other, which a flood from one of them
// finds out, near the cell in the usual cases; a part cut off takes a group number of its own.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ormela::world {

struct AreaCells;
struct Carte;

// The room the floods that look for a split keep from one to the next: a stamp per cell (a cell is
// seen by the current flood when it holds the flood's stamp) and the flood's cells in the order
// reached. Kept by the Cartographer beside the groups it follows, so a flood allocates only when
// a map larger than any before it is flooded.
class CellFlood {
 public:
  // Readies a flood over `cell_count` cells.
  void begin(std::size_t cell_count);
  // Marks the cell seen; false when it was already.
  bool see(std::size_t cell) {
    if (stamps_[cell] == stamp_) return false;
    stamps_[cell] = stamp_;
    reached_.push_back(cell);
    return true;
  }
  bool seen(std::size_t cell) const { return stamps_[cell] == stamp_; }
  const std::vector<std::size_t>& reached() const { return reached_; }

 private:
  std::vector<std::uint32_t> stamps_;
  std::uint32_t stamp_ = 0;
  std::vector<std::size_t> reached_;
};

// Whether a path may not enter (x, y): outside the map's stated size or its rows, marked, or a tile
// nobody walks on (the Cartographer's is_blocking, read from the flat cells).
bool blocks_path(const Carte& map, const AreaCells& cells, std::int64_t x, std::int64_t y);

// After the cell (x, y) changed and the moves around it were worked out again: when the groups were
// current for `version_before`, makes them current for the area's map version now (they stay out of
// date only when the group numbers run out). `blocked_before`: whether the cell blocked before the
// change. `flood`: the room for the floods that look for a split.
void follow_cell_in_groups(AreaCells& cells, const Carte& map, std::int32_t x, std::int32_t y, bool blocked_before,
                           std::uint64_t version_before, CellFlood& flood);

}  // namespace ormela::world
