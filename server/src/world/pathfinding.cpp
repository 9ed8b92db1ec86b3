#include "world/pathfinding.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <deque>
#include <limits>
#include <unordered_set>
#include <utility>

#include "world/cell_moves.hpp"
#include "world/string_hash.hpp"

namespace ormela::world {
namespace {

using world::Carte;
using world::Cartographer;
using world::PortalEdge;

constexpr std::uint32_t kCostMax = std::numeric_limits<std::uint32_t>::max();

using world::kCellMoves;
using world::MoveSet;

// The corner moves and the edge moves, as sets.
constexpr MoveSet kCornerMoves = [] {
  unsigned set = 0;
  for (std::size_t m = 0; m < kCellMoves.size(); ++m) set |= kCellMoves[m].corner ? 1U << m : 0U;
  return static_cast<MoveSet>(set);
}();
constexpr MoveSet kEdgeMoves = static_cast<MoveSet>(~kCornerMoves);

std::uint32_t add_saturating(std::uint32_t a, std::uint32_t b) { return b > kCostMax - a ? kCostMax : a + b; }

// How far apart two coordinates are.
std::uint64_t axis_distance(std::int64_t a, std::int64_t b) { return static_cast<std::uint64_t>(std::abs(a - b)); }

// The octile distance over `dx` columns and `dy` rows, saturated: 10 * |dx - dy| + 14 * min(dx, dy),
// written as 10 * (dx + dy) - 6 * min(dx, dy) so that it needs the smaller distance only (which of
// the two is smaller is as good as random: a select, not a branch).
std::uint32_t octile(std::uint64_t dx, std::uint64_t dy) {
  const std::uint64_t lo = dx < dy ? dx : dy;
  const std::uint64_t h = kStraightStepCost * (dx + dy) - (2 * kStraightStepCost - kDiagonalStepCost) * lo;
  return h > kCostMax ? kCostMax : static_cast<std::uint32_t>(h);
}

// Parent links in the search state: cell indexes, and two values no index takes.
constexpr std::uint32_t kNoParent = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t kParentIsStart = kNoParent - 1;
// Maps with more cells than this are not searched (their indexes would reach the two values above).
constexpr std::uint64_t kMaxSearchCells = kParentIsStart;

// The search state of a cell is one number, its stamp in the high half and its g in the low half,
// and its parent. A search takes two stamps, closed and one more for reached (g and parent hold);
// any older stamp means unreached, so a new search starts without clearing the cells of the last
// one. Counted from the search's closed stamp, a cell's number is below 2^32 when it is closed, is
// 2^32 + g when it is reached, and wraps to far above both when it is unreached: a new g improves
// on the cell exactly when 2^32 + g is below that count.
using CellKey = std::uint64_t;
constexpr CellKey kReachedStamp = CellKey{1} << 32;

// The state a search works in, kept from one search to the next on each thread: the cells grow to
// the largest map searched and are stamped instead of cleared, and the open list keeps its room.
class SearchSpace {
 public:
  // Readies the state for a search over `cell_count` cells; answers the search's closed stamp,
  // shifted into the high half.
  CellKey begin(std::size_t cell_count) {
    if (keys_.size() < cell_count) {
      keys_.resize(cell_count);
      parents_.resize(cell_count);
    }
    if (generation_ >= kLastGeneration) {
      // Every stamp ever given is forgotten before the generations start again.
      std::fill(keys_.begin(), keys_.end(), CellKey{0});
      generation_ = 0;
    }
    generation_ += kGenerationStep;
    return CellKey{generation_} << 32;
  }

  CellKey* keys() { return keys_.data(); }
  std::uint32_t* parents() { return parents_.data(); }
  // The open list's array, with room for a heap of `size` nodes.
  PathNode* open_room(std::size_t size) {
    if (open_.size() < open_list_room(size)) open_.resize(2 * open_list_room(size));
    return open_.data();
  }
  std::size_t open_capacity() const { return open_.size(); }

 private:
  // Each search takes two stamps: closed and reached.
  static constexpr std::uint32_t kGenerationStep = 2;
  static constexpr std::uint32_t kLastGeneration = std::numeric_limits<std::uint32_t>::max() - kGenerationStep;

  std::vector<CellKey> keys_;
  std::vector<std::uint32_t> parents_;
  std::uint32_t generation_ = 0;
  std::vector<PathNode> open_;
};

SearchSpace& thread_search_space() {
  // Per thread, so searches on different threads never share state. The first use on a thread
  // registers its destructor, which allocates (see prepare_thread_for_path_searches).
  thread_local SearchSpace space;
  return space;
}

// walkable() for every value a tile's byte can take, looked up instead of called for each cell.
const std::array<bool, 256> kWalkableTile = [] {
  std::array<bool, 256> table{};
  for (std::size_t kind = 0; kind < table.size(); ++kind) table[kind] = walkable(static_cast<TileKind>(kind));
  return table;
}();

// The cells a path can use: those inside the map's stated size, its grid and its flat cells (every
// cell that does not block lies there), with what blocks, what costs and the moves out of each.
class SearchGrid {
 public:
  SearchGrid(const Carte& map, const world::AreaCells& cells)
      : grid_(map.grid), marked_(cells.marked.data()), moves_(cells.moves.data()) {
    constexpr std::uint64_t kMaxSide = std::numeric_limits<std::int32_t>::max();
    width_ = std::min<std::uint64_t>({map.width, cells.width, kMaxSide});
    height_ = std::min<std::uint64_t>({map.height, cells.height, grid_.size(), kMaxSide});
    stride_ = cells.width;
    if (!cells.costs.empty()) costs_ = cells.costs.data();
  }

  bool searchable() const { return std::uint64_t{stride_} * height_ <= kMaxSearchCells; }
  std::size_t cell_count() const { return static_cast<std::size_t>(std::uint64_t{stride_} * height_); }
  bool contains(std::int64_t x, std::int64_t y) const {
    return static_cast<std::uint64_t>(x) < width_ && static_cast<std::uint64_t>(y) < height_;
  }
  std::uint32_t at(std::int64_t x, std::int64_t y) const {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(y) * stride_ + static_cast<std::uint64_t>(x));
  }
  I32Pair cell(std::uint32_t index) const {
    return {static_cast<std::int32_t>(index % stride_), static_cast<std::int32_t>(index / stride_)};
  }
  // The cell at `parent`, a neighbour of `cell` at `index`: worked out from how far apart the two
  // indexes are, without a division, where rows are wide enough to tell the moves apart.
  I32Pair parent_cell(I32Pair cell, std::uint32_t index, std::uint32_t parent) const {
    if (stride_ < kMinStrideForSteps) return this->cell(parent);
    const std::int64_t apart = std::int64_t{parent} - index;
    const std::int64_t dy = static_cast<std::int64_t>(apart > 1) - static_cast<std::int64_t>(apart < -1);
    return {cell.first + static_cast<std::int32_t>(apart - dy * stride_), cell.second + static_cast<std::int32_t>(dy)};
  }
  // As the Cartographer's is_blocking: outside the map, marked, a missing tile, or water.
  bool blocks(std::int64_t x, std::int64_t y) const {
    if (!contains(x, y)) return true;
    if (marked_[at(x, y)] != 0) return true;
    const auto& row = grid_[static_cast<std::size_t>(y)];
    const auto ux = static_cast<std::size_t>(x);
    return ux >= row.size() || !kWalkableTile[static_cast<std::uint8_t>(row[ux])];
  }
  bool has_costs() const { return costs_ != nullptr; }
  std::uint32_t cost(std::uint32_t index) const { return costs_ == nullptr ? 0 : costs_[index]; }

  // Whether every neighbour of the cell lies inside the grid.
  bool inner(std::int64_t x, std::int64_t y) const {
    return x >= 1 && y >= 1 && static_cast<std::uint64_t>(x) + 1 < width_ &&
           static_cast<std::uint64_t>(y) + 1 < height_;
  }
  // The moves a path may take out of the cell at `index`, kept by the Cartographer.
  MoveSet moves(std::uint32_t index) const { return moves_[index]; }
  // The same for any cell, in the grid or not.
  MoveSet moves_from(std::int64_t x, std::int64_t y) const {
    if (contains(x, y)) return moves(at(x, y));
    return world::allowed_moves(x, y, [this](std::int64_t cx, std::int64_t cy) { return blocks(cx, cy); });
  }
  // How far a move shifts a cell's index.
  std::int64_t offset(const world::CellMove& move) const { return std::int64_t{move.dy} * stride_ + move.dx; }

  std::uint64_t width() const { return width_; }
  std::uint64_t height() const { return height_; }

 private:
  // From this width on, the index of a cell's neighbour differs from the cell's by more than one
  // exactly when it lies in another row.
  static constexpr std::uint32_t kMinStrideForSteps = 3;

  const std::vector<std::vector<TileKind>>& grid_;
  const std::uint8_t* marked_;
  const MoveSet* moves_;
  const std::uint32_t* costs_ = nullptr;
  std::uint64_t width_ = 0;
  std::uint64_t height_ = 0;
  std::uint32_t stride_ = 0;
};

}  // namespace

// ---- Searches -------------------------------------------------------------------------------------

void prepare_thread_for_path_searches() { (void)thread_search_space(); }

std::uint32_t heuristic(I32Pair cell, I32Pair goal) {
  return octile(axis_distance(cell.first, goal.first), axis_distance(cell.second, goal.second));
}

namespace {

// The search itself, for an area with stored costs or without (so the loop does not ask for each
// neighbour).
template <bool kHasCosts>
CellPath search(I32Pair start, I32Pair goal, const SearchGrid& grid, std::uint64_t& expanded) {
  SearchSpace& space = thread_search_space();
  const std::size_t cell_count = grid.cell_count();
  const CellKey closed = space.begin(cell_count);
  // The cells' state, read through local pointers so the loop does not fetch the thread's state
  // again after every write.
  CellKey* const keys = space.keys();
  std::uint32_t* const parents = space.parents();
  const bool start_indexed = grid.contains(start.first, start.second);
  if (start_indexed) {
    const std::uint32_t index = grid.at(start.first, start.second);
    keys[index] = closed + kReachedStamp;
    parents[index] = kNoParent;
  }

  // How far each move shifts a cell's index.
  std::array<std::int64_t, kCellMoves.size()> offsets{};
  for (std::size_t m = 0; m < kCellMoves.size(); ++m) offsets[m] = grid.offset(kCellMoves[m]);

  // The open list lives in the thread's array; each expansion first makes room for eight pushes.
  std::size_t open_size = 0;
  PathNode* open = space.open_room(kCellMoves.size());
  std::size_t open_room = space.open_capacity();
  open_list_push(open, open_size, PathNode{start.first, start.second, 0, heuristic(start, goal)});
  CellPath path;

  while (open_size != 0) {
    const PathNode node = open_list_pop(open, open_size);
    if (node.x == goal.first && node.y == goal.second) {
      // Rebuild from the goal back to (not including) the start. Every step costs at least a
      // straight step and every cell before the goal was expanded, so this room is enough.
      path.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(node.g / kStraightStepCost, expanded)) + 1);
      path.push_back(goal);
      std::uint32_t child = grid.at(goal.first, goal.second);
      for (std::uint32_t parent = parents[child]; parent != kNoParent && parent != kParentIsStart;
           child = parent, parent = parents[parent]) {
        path.push_back(grid.parent_cell(path.back(), child, parent));
      }
      std::reverse(path.begin(), path.end());
      break;
    }
    // Every node but the start's lies inside the grid (it was a passable neighbour). A node whose
    // cell is closed already is a stale entry, left behind when the cell was reached more cheaply.
    const bool at_start = node.x == start.first && node.y == start.second;
    std::uint32_t here = kParentIsStart;
    std::uint32_t index = 0;
    if (!at_start || start_indexed) {
      index = grid.at(node.x, node.y);
      if (keys[index] - closed < kReachedStamp) continue;
      keys[index] = closed;
      if (!at_start) here = index;
    }
    ++expanded;
    if (open_list_room(open_size + kCellMoves.size()) > open_room) [[unlikely]] {
      open = space.open_room(open_size + kCellMoves.size());
      open_room = space.open_capacity();
    }

    const std::uint32_t straight_g = add_saturating(node.g, kStraightStepCost);
    const std::uint32_t corner_g = add_saturating(node.g, kDiagonalStepCost);
    // The g of move m before its cell's own cost. A mask rather than ?:, which the compiler makes a
    // branch where m is not known, and which step the next move takes is as good as random.
    const auto step_g = [straight_g, corner_g](std::size_t m) {
      const std::uint32_t corner = 0U - ((unsigned{kCornerMoves} >> m) & 1U);
      return straight_g ^ ((straight_g ^ corner_g) & corner);
    };
    // An inner cell lies in the grid (the start only when it is indexed), and so do its neighbours.
    if (grid.inner(node.x, node.y)) {
      // Every neighbour of an inner cell lies in the grid, so all eight are looked at without a
      // branch, each giving one bit: the move is tried and reaches its cell more cheaply than
      // before (not closed). Only the moves with a bit then write their cell and go onto the open
      // list, lowest bit first, which is kCellMoves order, as they would one by one.
      unsigned tried = grid.moves(index);
      if constexpr (!kHasCosts) {
        // A g that saturated improves on no cell, not even an unreached one.
        if (straight_g == kCostMax) tried &= ~unsigned{kEdgeMoves};
        if (corner_g == kCostMax) tried &= ~unsigned{kCornerMoves};
      }
      // Left uninitialised: only read for a move whose bit is set, after it was written.
      [[maybe_unused]] std::array<std::uint32_t, kCellMoves.size()> move_g;
      unsigned better = 0;
#pragma GCC unroll 8
      for (std::size_t m = 0; m < kCellMoves.size(); ++m) {
        const auto n = static_cast<std::size_t>(std::int64_t{index} + offsets[m]);
        std::uint32_t g = step_g(m);
        unsigned cheaper = 1;
        if constexpr (kHasCosts) {
          g = add_saturating(g, grid.cost(static_cast<std::uint32_t>(n)));
          cheaper = static_cast<unsigned>(g != kCostMax);
          move_g[m] = g;
        }
        // Worked out with & rather than && so that nothing here becomes a branch.
        cheaper &= static_cast<unsigned>(keys[n] - closed > kReachedStamp + g);
        better |= cheaper << m;
      }
      better &= tried;
      // The distances to the goal of the columns and rows around the cell (left or above, the
      // cell's own, right or below); the estimate is worked out only for the moves taken.
      const std::array<std::uint64_t, 3> column_distance = {axis_distance(node.x - 1, goal.first),
                                                            axis_distance(node.x, goal.first),
                                                            axis_distance(node.x + 1, goal.first)};
      const std::array<std::uint64_t, 3> row_distance = {axis_distance(node.y - 1, goal.second),
                                                         axis_distance(node.y, goal.second),
                                                         axis_distance(node.y + 1, goal.second)};
      for (; better != 0; better &= better - 1) {
        const auto m = static_cast<std::size_t>(std::countr_zero(better));
        const world::CellMove& move = kCellMoves[m];
        const auto n = static_cast<std::size_t>(std::int64_t{index} + offsets[m]);
        std::uint32_t g = 0;
        if constexpr (kHasCosts) {
          g = move_g[m];
        } else {
          g = step_g(m);
        }
        keys[n] = closed + kReachedStamp + g;
        parents[n] = here;
        const std::uint32_t h = octile(column_distance[static_cast<std::size_t>(move.dx + 1)],
                                       row_distance[static_cast<std::size_t>(move.dy + 1)]);
        open_list_push(open, open_size, PathNode{node.x + move.dx, node.y + move.dy, g, add_saturating(g, h)});
      }
      continue;
    }

    // Any other cell (on the map's edge, or a start outside the grid): the moves to try, in
    // kCellMoves order, one bit each, taken lowest first.
    for (unsigned tried = grid.moves_from(node.x, node.y); tried != 0; tried &= tried - 1) {
      const auto m = static_cast<std::size_t>(std::countr_zero(tried));
      const world::CellMove& move = kCellMoves[m];
      const std::int64_t nx = std::int64_t{node.x} + move.dx;
      const std::int64_t ny = std::int64_t{node.y} + move.dy;
      const std::uint32_t n = grid.at(nx, ny);
      std::uint32_t g = step_g(m);
      if constexpr (kHasCosts) g = add_saturating(g, grid.cost(n));
      if (g == kCostMax || !(keys[n] - closed > kReachedStamp + g)) continue;
      keys[n] = closed + kReachedStamp + g;
      parents[n] = here;
      const auto cx = static_cast<std::int32_t>(nx);
      const auto cy = static_cast<std::int32_t>(ny);
      open_list_push(open, open_size, PathNode{cx, cy, g, add_saturating(g, heuristic({cx, cy}, goal))});
    }
  }
  return path;
}

}  // namespace

CellPath find_path(I32Pair start, I32Pair goal, std::string_view area, const Cartographer& cartographer,
                   PathSearchStats* stats) {
  if (start == goal) return {};
  const Carte* map = cartographer.get_map(area);
  const world::AreaCells* cells = cartographer.area_cells(area);
  if (map == nullptr || cells == nullptr) return {};
  const SearchGrid grid(*map, *cells);
  if (!grid.searchable() || grid.blocks(goal.first, goal.second)) return {};

  std::uint64_t expanded = 0;
  CellPath path = grid.has_costs() ? search<true>(start, goal, grid, expanded)
                                   : search<false>(start, goal, grid, expanded);
  if (stats != nullptr) stats->nodes_expanded += expanded;
  return path;
}

// ---- Groups of cells joined by moves ---------------------------------------------------------------

namespace {

constexpr std::uint32_t kNoGroup = world::kNoCellGroup;

// Splits the cells of the area's grid into groups: two walkable cells share a group exactly when a
// chain of the moves a search takes joins them (a move and its reverse are allowed alike: the same
// cell must not block and the same two cells beside a corner step must not both block, so the
// groups are well defined). kNoGroup where a cell blocks or lies outside the grid. Answers how many
// groups there are.
std::uint32_t work_out_groups(const SearchGrid& grid, std::vector<std::uint32_t>& group) {
  group.assign(grid.cell_count(), kNoGroup);
  // Flood each group from its first cell in row order with the moves a search would try.
  std::vector<std::uint32_t> pending;
  std::uint32_t next_group = 0;
  for (std::uint64_t y = 0; y < grid.height(); ++y) {
    for (std::uint64_t x = 0; x < grid.width(); ++x) {
      const std::uint32_t first = grid.at(static_cast<std::int64_t>(x), static_cast<std::int64_t>(y));
      if (group[first] != kNoGroup || grid.blocks(static_cast<std::int64_t>(x), static_cast<std::int64_t>(y))) {
        continue;
      }
      group[first] = next_group;
      pending.push_back(first);
      while (!pending.empty()) {
        const std::uint32_t index = pending.back();
        pending.pop_back();
        for (unsigned tried = grid.moves(index); tried != 0; tried &= tried - 1) {
          const world::CellMove& move = kCellMoves[static_cast<std::size_t>(std::countr_zero(tried))];
          const auto n = static_cast<std::uint32_t>(std::int64_t{index} + grid.offset(move));
          if (group[n] != kNoGroup) continue;
          group[n] = next_group;
          pending.push_back(n);
        }
      }
      ++next_group;
    }
  }
  return next_group;
}

// The area's groups, worked out again when a change to its tiles or marks left them out of date.
const std::vector<std::uint32_t>& current_groups(const SearchGrid& grid, const world::AreaCells& cells) {
  world::AreaCells::CellGroups& groups = cells.groups;
  if (groups.version != cells.map_version) {
    groups.labels = work_out_groups(grid, groups.group);
    groups.version = cells.map_version;
  }
  return groups.group;
}

}  // namespace

namespace {

// The most groups a start can lead into: one per move out of it.
constexpr std::size_t kMaxStartGroups = kCellMoves.size();

StartGroups start_groups(const SearchGrid& grid, const std::vector<std::uint32_t>& group, I32Pair start) {
  StartGroups out;
  if (grid.contains(start.first, start.second)) {
    const std::uint32_t own = group[grid.at(start.first, start.second)];
    if (own != kNoGroup) {
      out.groups[out.count++] = own;
      return out;
    }
  }
  for (unsigned tried = grid.moves_from(start.first, start.second); tried != 0; tried &= tried - 1) {
    const world::CellMove& move = kCellMoves[static_cast<std::size_t>(std::countr_zero(tried))];
    const std::uint32_t n = group[grid.at(std::int64_t{start.first} + move.dx, std::int64_t{start.second} + move.dy)];
    if (!out.contains(n) && out.count < kMaxStartGroups) out.groups[out.count++] = n;
  }
  return out;
}

}  // namespace

bool StartGroups::contains(std::uint32_t group) const {
  if (group == kNoGroup) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (groups[i] == group) return true;
  }
  return false;
}

StartGroups start_groups_of(I32Pair start, std::string_view area, const Cartographer& cartographer) {
  const Carte* map = cartographer.get_map(area);
  const world::AreaCells* cells = cartographer.area_cells(area);
  StartGroups any;
  any.groups[any.count++] = kAnyCellGroup;
  if (map == nullptr || cells == nullptr) return any;
  const SearchGrid grid(*map, *cells);
  if (!grid.searchable()) return any;
  return start_groups(grid, current_groups(grid, *cells), start);
}

std::uint32_t cell_group_of(I32Pair cell, std::string_view area, const Cartographer& cartographer) {
  return cell_groups_in(area, cartographer).at(cell);
}

AreaCellGroups cell_groups_in(std::string_view area, const Cartographer& cartographer) {
  AreaCellGroups view;
  const Carte* map = cartographer.get_map(area);
  const world::AreaCells* cells = cartographer.area_cells(area);
  if (map == nullptr || cells == nullptr) return view;
  const SearchGrid grid(*map, *cells);
  if (!grid.searchable()) return view;
  view.groups_ = &current_groups(grid, *cells);
  view.width_ = grid.width();
  view.height_ = grid.height();
  view.stride_ = cells->width;
  return view;
}

void prepare_path_groups(std::string_view area, const Cartographer& cartographer) {
  const Carte* map = cartographer.get_map(area);
  const world::AreaCells* cells = cartographer.area_cells(area);
  if (map == nullptr || cells == nullptr) return;
  const SearchGrid grid(*map, *cells);
  if (grid.searchable()) (void)current_groups(grid, *cells);
}

WalkReach::WalkReach(I32Pair start, std::string_view area, const Cartographer& cartographer) {
  const Carte* map = cartographer.get_map(area);
  if (map != nullptr) map_size_ = U32Pair{map->width, map->height};
  const world::AreaCells* cells = cartographer.area_cells(area);
  if (map == nullptr || cells == nullptr) return;
  const SearchGrid grid(*map, *cells);
  if (!grid.searchable()) return;
  groups_ = &current_groups(grid, *cells);
  width_ = grid.width();
  height_ = grid.height();
  stride_ = cells->width;
  start_ = start_groups(grid, *groups_, start);
}

bool WalkReach::ruled_out(I32Pair goal) const {
  // No walk ends on a cell off the map, whether or not the map's cells are grouped.
  if (map_size_ && (static_cast<std::uint64_t>(goal.first) >= map_size_->first ||
                    static_cast<std::uint64_t>(goal.second) >= map_size_->second)) {
    return true;
  }
  if (groups_ == nullptr) return false;
  // A cell of the map beyond its grid has no tile, and blocks.
  if (static_cast<std::uint64_t>(goal.first) >= width_ || static_cast<std::uint64_t>(goal.second) >= height_) {
    return true;
  }
  const std::uint64_t index = static_cast<std::uint64_t>(goal.second) * stride_ + static_cast<std::uint64_t>(goal.first);
  const std::uint32_t goal_group = (*groups_)[static_cast<std::size_t>(index)];
  if (goal_group == kNoGroup) return true;
  return !start_.contains(goal_group);
}

bool path_ruled_out(I32Pair start, I32Pair goal, std::string_view area, const Cartographer& cartographer) {
  return WalkReach(start, area, cartographer).ruled_out(goal);
}

bool footprint_ruled_out(I32Pair start, I32Pair origin, U32Pair size, std::string_view area,
                         const Cartographer& cartographer, std::optional<I32Pair> passed) {
  const Carte* map = cartographer.get_map(area);
  const world::AreaCells* cells = cartographer.area_cells(area);
  if (map == nullptr || cells == nullptr) return false;
  const SearchGrid grid(*map, *cells);
  if (!grid.searchable()) return false;
  const std::vector<std::uint32_t>& group = current_groups(grid, *cells);
  const StartGroups reached = start_groups(grid, group, start);
  if (reached.count == 0) return true;
  const auto reachable = [&](std::int64_t x, std::int64_t y) {
    if (passed && x == passed->first && y == passed->second) return false;
    return grid.contains(x, y) && reached.contains(group[grid.at(x, y)]);
  };
  if (reachable(origin.first, origin.second)) return false;
  // The ring of cells around the footprint, clipped to the grid: a walk to work on a target ends on
  // one of them, and a walk onto the target passes through one.
  const std::int64_t left = std::int64_t{origin.first} - 1;
  const std::int64_t top = std::int64_t{origin.second} - 1;
  const std::int64_t right = std::int64_t{origin.first} + std::max<std::int64_t>(size.first, 1);
  const std::int64_t bottom = std::int64_t{origin.second} + std::max<std::int64_t>(size.second, 1);
  const std::int64_t width = map->width;
  const std::int64_t height = map->height;
  for (std::int64_t x = std::max<std::int64_t>(left, 0); x <= std::min(right, width - 1); ++x) {
    if (reachable(x, top) || reachable(x, bottom)) return false;
  }
  for (std::int64_t y = std::max<std::int64_t>(top + 1, 0); y <= std::min(bottom - 1, height - 1); ++y) {
    if (reachable(left, y) || reachable(right, y)) return false;
  }
  return true;
}

std::optional<I32Pair> footprint_access_cell(I32Pair origin, U32Pair size, std::string_view area,
                                             const Cartographer& cartographer) {
  const Carte* map = cartographer.get_map(area);
  const world::AreaCells* cells = cartographer.area_cells(area);
  if (map == nullptr || cells == nullptr) return std::nullopt;
  const SearchGrid grid(*map, *cells);
  if (!grid.searchable()) return std::nullopt;
  const std::vector<std::uint32_t>& group = current_groups(grid, *cells);

  // Each group met on the ring: its first cell and how many ring cells it holds, in ring order.
  struct Side {
    std::uint32_t group;
    I32Pair first;
    std::size_t cells;
  };
  std::vector<Side> sides;
  const auto count = [&](std::int64_t x, std::int64_t y) {
    if (!grid.contains(x, y)) return;
    const std::uint32_t g = group[grid.at(x, y)];
    if (g == kNoGroup) return;
    for (Side& side : sides) {
      if (side.group == g) {
        ++side.cells;
        return;
      }
    }
    sides.push_back(Side{g, I32Pair{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)}, 1});
  };
  const std::int64_t left = std::int64_t{origin.first} - 1;
  const std::int64_t top = std::int64_t{origin.second} - 1;
  const std::int64_t right = std::int64_t{origin.first} + std::max<std::int64_t>(size.first, 1);
  const std::int64_t bottom = std::int64_t{origin.second} + std::max<std::int64_t>(size.second, 1);
  // Only the part of the ring on the map is read, so a huge footprint costs no more than the map.
  const std::int64_t x_from = std::max<std::int64_t>(left, 0);
  const std::int64_t x_to = std::min<std::int64_t>(right, std::int64_t{map->width} - 1);
  const std::int64_t y_from = std::max<std::int64_t>(top + 1, 0);
  const std::int64_t y_to = std::min<std::int64_t>(bottom - 1, std::int64_t{map->height} - 1);
  for (std::int64_t x = x_from; x <= x_to; ++x) count(x, top);
  for (std::int64_t y = y_from; y <= y_to; ++y) {
    count(left, y);
    count(right, y);
  }
  for (std::int64_t x = x_from; x <= x_to; ++x) count(x, bottom);

  const Side* widest = nullptr;
  for (const Side& side : sides) {
    if (widest == nullptr || side.cells > widest->cells) widest = &side;
  }
  if (widest == nullptr) return std::nullopt;
  return widest->first;
}

std::optional<std::vector<PortalEdge>> find_portal_route(std::string_view start_area, std::string_view goal_area,
                                                         const Cartographer& cartographer) {
  if (start_area == goal_area) return std::nullopt;
  const std::vector<std::string>& members = cartographer.reachable_group(start_area);
  const std::optional<std::size_t> goal = index_in_group(members, goal_area);
  if (!goal) return std::nullopt;
  const std::vector<PortalRouteStep>& steps = cartographer.portal_routes(start_area);
  std::vector<PortalEdge> route(steps[*goal].crossings);
  for (std::size_t at = *goal, i = route.size(); i > 0; at = steps[at].parent) {
    const PortalRouteStep& step = steps[at];
    route[--i] = PortalEdge{members[step.parent], step.exit, members[at], step.arrival};
  }
  return route;
}

void for_each_other_route_into(std::string_view start_area, std::string_view goal_area, const Cartographer& cartographer,
                               utils::FunctionRef<bool(const std::vector<PortalEdge>&)> visit) {
  if (start_area == goal_area) return;
  const std::vector<std::string>& members = cartographer.reachable_group(start_area);
  const std::optional<std::size_t> goal = index_in_group(members, goal_area);
  if (!goal) return;
  const PortalRouteStep fewest = cartographer.portal_routes(start_area)[*goal];
  const std::string& fewest_from = members[fewest.parent];
  std::vector<PortalEdge> route;
  for (const std::size_t index : cartographer.portal_indexes_in_area(goal_area)) {
    const PortalEdge& edge = cartographer.portals()[index];
    const bool enters_at_b = edge.area_b == goal_area;
    if (enters_at_b == (edge.area_a == goal_area)) continue;  // no end in the goal's area, or both
    const std::string& near_area = enters_at_b ? edge.area_a : edge.area_b;
    const I32Pair exit = enters_at_b ? edge.pos_a : edge.pos_b;
    const I32Pair arrival = enters_at_b ? edge.pos_b : edge.pos_a;
    if (near_area == fewest_from && exit == fewest.exit && arrival == fewest.arrival) continue;
    route.clear();
    if (near_area != start_area) {
      std::optional<std::vector<PortalEdge>> to_near = find_portal_route(start_area, near_area, cartographer);
      if (!to_near) continue;
      route = std::move(*to_near);
    }
    route.push_back(PortalEdge{near_area, exit, std::string(goal_area), arrival});
    if (!visit(route)) return;
  }
}

bool route_legs_ruled_out(I32Pair start, const std::vector<PortalEdge>& route, const Cartographer& cartographer) {
  I32Pair current = start;
  for (const PortalEdge& edge : route) {
    if (current != edge.pos_a && path_ruled_out(current, edge.pos_a, edge.area_a, cartographer)) return true;
    current = edge.pos_b;
  }
  return false;
}

namespace {

// The legs of the walk from `start` along `route` (not empty) to `goal` of the last edge's area, or
// none when a leg cannot be walked. `ends_on_goal` says whether the walk ends on the goal: a goal
// that is the route's arrival cell is never stepped on, and the legs end on the departure cell
// before it.
std::optional<std::vector<AreaStep>> walk_route(I32Pair start, std::vector<PortalEdge> route, I32Pair goal,
                                                const Cartographer& cartographer, bool& ends_on_goal) {
  ends_on_goal = false;
  const std::string goal_area = route.back().area_b;
  std::vector<AreaStep> legs;
  I32Pair current = start;
  for (PortalEdge& edge : route) {
    CellPath leg = find_path(current, edge.pos_a, edge.area_a, cartographer);
    if (leg.empty()) {
      if (current != edge.pos_a) return std::nullopt;  // the departure cell cannot be reached
    } else {
      legs.push_back(AreaStep{std::move(edge.area_a), std::move(leg)});
    }
    current = edge.pos_b;
  }
  CellPath last = find_path(current, goal, goal_area, cartographer);
  if (last.empty()) {
    if (current == goal) return legs;
    return std::nullopt;
  }
  legs.push_back(AreaStep{goal_area, std::move(last)});
  ends_on_goal = true;
  return legs;
}

}  // namespace

std::vector<AreaStep> find_multi_area_path(std::string_view start_area, I32Pair start, std::string_view goal_area,
                                           I32Pair goal, const Cartographer& cartographer) {
  if (start_area == goal_area) {
    CellPath path = find_path(start, goal, start_area, cartographer);
    if (path.empty()) return {};
    return {AreaStep{std::string(start_area), std::move(path)}};
  }
  std::optional<std::vector<PortalEdge>> route = find_portal_route(start_area, goal_area, cartographer);
  if (!route) return {};
  bool ends_on_goal = false;
  std::optional<std::vector<AreaStep>> legs = walk_route(start, std::move(*route), goal, cartographer, ends_on_goal);
  if (legs && ends_on_goal) return std::move(*legs);

  // The route with the fewest crossings cannot end on the goal; another way into its area may.
  std::optional<std::vector<AreaStep>> other;
  for_each_other_route_into(start_area, goal_area, cartographer, [&](const std::vector<PortalEdge>& way) {
    const I32Pair arrival = way.back().pos_b;
    if (arrival == goal || route_legs_ruled_out(start, way, cartographer) ||
        path_ruled_out(arrival, goal, goal_area, cartographer)) {
      return true;
    }
    bool reached = false;
    other = walk_route(start, way, goal, cartographer, reached);
    if (other && reached) return false;
    other.reset();
    return true;
  });
  if (other) return std::move(*other);
  return legs ? std::move(*legs) : std::vector<AreaStep>{};
}


}  // namespace ormela::world
