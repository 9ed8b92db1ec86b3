#pragma once

// The eight moves from a cell to its neighbours, and which of them a path may take. A path never
// enters a blocking cell, and it takes a corner move unless both cells beside the corner block. A
// move and its reverse are allowed alike, so cells joined by allowed moves form well-defined groups.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace ormela::world {

struct CellMove {
  std::int32_t dx;
  std::int32_t dy;
  bool corner;  // changes both coordinates
};

// The moves in the order a path search tries them: the row above, the two cells beside, the row
// below. A set of moves is a byte with bit m for kCellMoves[m].
inline constexpr std::array<CellMove, 8> kCellMoves = {{
    {-1, -1, true},
    {0, -1, false},
    {1, -1, true},
    {-1, 0, false},
    {1, 0, false},
    {-1, 1, true},
    {0, 1, false},
    {1, 1, true},
}};
using MoveSet = std::uint8_t;

// The index in kCellMoves of the move by (dx, dy); none unless it is a move to a neighbour.
constexpr std::optional<std::size_t> cell_move_index(std::int64_t dx, std::int64_t dy) {
  if (dx < -1 || dx > 1 || dy < -1 || dy > 1 || (dx == 0 && dy == 0)) return std::nullopt;
  // Row by row, as kCellMoves lists them; the middle of the middle row is no move.
  const auto in_box = static_cast<std::size_t>((dy + 1) * 3 + (dx + 1));
  return in_box < 4 ? in_box : in_box - 1;
}

// The moves beside each corner move (by index in kCellMoves). Edge moves name themselves, which
// never refuses them.
inline constexpr std::array<std::array<std::size_t, 2>, 8> kCornerSides = {{
    {3, 1}, {1, 1}, {4, 1}, {3, 3}, {4, 4}, {3, 6}, {6, 6}, {4, 6},
}};

// For every set of neighbours that block (bit m: the cell of kCellMoves[m] blocks), the moves a path
// may take out of the cell.
inline constexpr std::array<MoveSet, 256> kAllowedMoves = [] {
  std::array<MoveSet, 256> table{};
  for (std::size_t blocked = 0; blocked < table.size(); ++blocked) {
    const auto blocks = [blocked](std::size_t m) { return ((blocked >> m) & 1U) != 0; };
    for (std::size_t m = 0; m < kCellMoves.size(); ++m) {
      if (blocks(m) || (blocks(kCornerSides[m][0]) && blocks(kCornerSides[m][1]))) continue;
      table[blocked] = static_cast<MoveSet>(table[blocked] | (1U << m));
    }
  }
  return table;
}();

// The moves a path may take out of (x, y), where `blocks(x, y)` tells whether a cell blocks.
template <class Blocks>
MoveSet allowed_moves(std::int64_t x, std::int64_t y, const Blocks& blocks) {
  unsigned blocked = 0;
  for (std::size_t m = 0; m < kCellMoves.size(); ++m) {
    blocked |= static_cast<unsigned>(blocks(x + kCellMoves[m].dx, y + kCellMoves[m].dy)) << m;
  }
  return kAllowedMoves[blocked];
}

}  // namespace ormela::world
