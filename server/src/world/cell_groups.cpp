#include "world/cell_groups.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <limits>
#include <vector>

#include "world/cartographer.hpp"
#include "world/cell_moves.hpp"

namespace ormela::world {

void CellFlood::begin(std::size_t cell_count) {
  if (stamps_.size() < cell_count) stamps_.resize(cell_count, 0);
  if (stamp_ == std::numeric_limits<std::uint32_t>::max()) {
    std::fill(stamps_.begin(), stamps_.end(), 0U);
    stamp_ = 0;
  }
  ++stamp_;
  reached_.clear();
}

namespace {

// The cells the groups cover: those inside the map's stated size, its flat cells and its rows (the
// same as a path search's grid), indexed by rows of the flat cells' width.
class GroupGrid {
 public:
  GroupGrid(const Carte& map, const AreaCells& cells)
      : width_(std::min<std::int64_t>(map.width, cells.width)),
        height_(std::min<std::int64_t>({map.height, cells.height, static_cast<std::int64_t>(map.grid.size())})),
        stride_(cells.width) {}

  bool contains(std::int64_t x, std::int64_t y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  std::size_t at(std::int64_t x, std::int64_t y) const { return static_cast<std::size_t>(y * stride_ + x); }
  std::size_t cell_count() const { return static_cast<std::size_t>(stride_ * height_); }
  std::size_t stride() const { return static_cast<std::size_t>(stride_); }

 private:
  std::int64_t width_;
  std::int64_t height_;
  std::int64_t stride_;
};

// The cell (x, y) stopped blocking: it and every group it can step to become one group. False when
// the groups cannot take it (no group number left).
bool join_groups(AreaCells& cells, const GroupGrid& grid, std::int64_t x, std::int64_t y) {
  AreaCells::CellGroups& groups = cells.groups;
  const std::size_t here = grid.at(x, y);
  std::array<std::uint32_t, kCellMoves.size()> joined{};
  std::size_t count = 0;
  for (unsigned tried = cells.moves[here]; tried != 0; tried &= tried - 1) {
    const CellMove& move = kCellMoves[static_cast<std::size_t>(std::countr_zero(tried))];
    const std::uint32_t group = groups.group[grid.at(x + move.dx, y + move.dy)];
    if (group == kNoCellGroup) return false;  // a walkable cell outside every group: not current
    if (std::find(joined.begin(), joined.begin() + static_cast<std::ptrdiff_t>(count), group) ==
        joined.begin() + static_cast<std::ptrdiff_t>(count)) {
      joined[count++] = group;
    }
  }
  if (count == 0) {
    if (groups.labels == kNoCellGroup) return false;
    groups.group[here] = groups.labels++;
    return true;
  }
  const std::uint32_t kept = joined[0];
  if (count > 1) {
    const auto merged_away = [&](std::uint32_t group) {
      return std::find(joined.begin() + 1, joined.begin() + static_cast<std::ptrdiff_t>(count), group) !=
             joined.begin() + static_cast<std::ptrdiff_t>(count);
    };
    for (std::uint32_t& group : groups.group) {
      if (merged_away(group)) group = kept;
    }
  }
  groups.group[here] = kept;
  return true;
}

// The cell (x, y) started blocking and leaves its group. The moves it took away all join cells
// around it that were in its group (its own moves, and the corner moves beside it), so the group
// stays whole exactly when those cells still reach each other. A flood from one of them, in the
// order of distance, stops once it has reached them all, which near a tree or the end of a wall is
// soon; a flood that ends first has found a part cut off, which takes a group number of its own,
// and the cells around not yet reached are looked at the same way. False when no group number is
// left.
bool leave_group(AreaCells& cells, const GroupGrid& grid, std::int64_t x, std::int64_t y, CellFlood& flood) {
  AreaCells::CellGroups& groups = cells.groups;
  const std::size_t here = grid.at(x, y);
  const std::uint32_t own = groups.group[here];
  groups.group[here] = kNoCellGroup;
  if (own == kNoCellGroup) return false;  // a walkable cell outside every group: not current

  // The cells around it still in its group.
  std::array<std::size_t, kCellMoves.size()> around{};
  std::size_t around_count = 0;
  for (const CellMove& move : kCellMoves) {
    const std::int64_t nx = x + move.dx;
    const std::int64_t ny = y + move.dy;
    if (grid.contains(nx, ny) && groups.group[grid.at(nx, ny)] == own) around[around_count++] = grid.at(nx, ny);
  }

  const auto width = static_cast<std::int64_t>(grid.stride());
  // Each pass floods the part holding the first cell around not yet given a part; the part that
  // holds all the rest keeps the group's number.
  std::size_t first = 0;
  while (around_count - first > 1) {
    flood.begin(grid.cell_count());
    flood.see(around[first]);
    std::size_t left = around_count - first - 1;  // cells around still to reach
    for (std::size_t next = 0; next < flood.reached().size() && left != 0; ++next) {
      const std::size_t cell = flood.reached()[next];
      for (unsigned tried = cells.moves[cell]; tried != 0; tried &= tried - 1) {
        const CellMove& move = kCellMoves[static_cast<std::size_t>(std::countr_zero(tried))];
        const auto n = static_cast<std::size_t>(static_cast<std::int64_t>(cell) + move.dy * width + move.dx);
        if (!flood.see(n)) continue;
        if (std::find(around.begin() + static_cast<std::ptrdiff_t>(first) + 1,
                      around.begin() + static_cast<std::ptrdiff_t>(around_count), n) !=
            around.begin() + static_cast<std::ptrdiff_t>(around_count)) {
          --left;
        }
      }
    }
    if (left == 0) return true;
    // The flood ended short of some cells around: it reached all of its part, which is cut off.
    if (groups.labels == kNoCellGroup) return false;
    const std::uint32_t part = groups.labels++;
    for (const std::size_t cell : flood.reached()) groups.group[cell] = part;
    // The cells around in that part are done; the others move to the front of what is left.
    const auto rest = std::stable_partition(around.begin() + static_cast<std::ptrdiff_t>(first),
                                            around.begin() + static_cast<std::ptrdiff_t>(around_count),
                                            [&](std::size_t cell) { return flood.seen(cell); });
    first = static_cast<std::size_t>(rest - around.begin());
  }
  return true;
}

}  // namespace

bool blocks_path(const Carte& map, const AreaCells& cells, std::int64_t x, std::int64_t y) {
  if (x < 0 || y < 0) return true;
  const auto ux = static_cast<std::uint64_t>(x);
  const auto uy = static_cast<std::uint64_t>(y);
  if (ux >= std::min(map.width, cells.width) || uy >= std::min(map.height, cells.height) || uy >= map.grid.size()) {
    return true;
  }
  if (cells.marked[uy * cells.width + ux] != 0) return true;
  const std::vector<TileKind>& row = map.grid[uy];
  return ux >= row.size() || !walkable(row[ux]);
}

void follow_cell_in_groups(AreaCells& cells, const Carte& map, std::int32_t x, std::int32_t y, bool blocked_before,
                           std::uint64_t version_before, CellFlood& flood) {
  AreaCells::CellGroups& groups = cells.groups;
  if (groups.version == 0 || groups.version != version_before) return;  // out of date already
  const GroupGrid grid(map, cells);
  const bool blocked_now = blocks_path(map, cells, x, y);
  bool current = groups.group.size() == grid.cell_count();
  if (current && blocked_before != blocked_now) {
    current = blocked_now ? leave_group(cells, grid, x, y, flood) : join_groups(cells, grid, x, y);
  }
  if (current) groups.version = cells.map_version;
}

}  // namespace ormela::world
