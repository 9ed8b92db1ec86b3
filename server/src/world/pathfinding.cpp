#include "world/pathfinding.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <deque>
#include <limits>
#include <unordered_set>
#include <utility>

#include "world/string_hash.hpp"

namespace ormela::utils {
namespace {

using world::Carte;
using world::Cartographer;
using world::PortalEdge;

constexpr std::uint32_t kCostMax = std::numeric_limits<std::uint32_t>::max();

struct Move {
  std::int32_t dx;
  std::int32_t dy;
  std::uint32_t cost;
};

// The eight neighbour moves in the order the search tries them.
constexpr std::array<Move, 8> kMoves = {{
    {-1, -1, kDiagonalStepCost},
    {0, -1, kStraightStepCost},
    {1, -1, kDiagonalStepCost},
    {-1, 0, kStraightStepCost},
    {1, 0, kStraightStepCost},
    {-1, 1, kDiagonalStepCost},
    {0, 1, kStraightStepCost},
    {1, 1, kDiagonalStepCost},
}};

std::uint32_t add_saturating(std::uint32_t a, std::uint32_t b) { return b > kCostMax - a ? kCostMax : a + b; }

// The moves beside each corner move (by index in kMoves): a corner step is refused only when both
// block. Edge moves name themselves, which never refuses them.
constexpr std::array<std::array<std::size_t, 2>, 8> kCornerSides = {{
    {3, 1}, {1, 1}, {4, 1}, {3, 3}, {4, 4}, {3, 6}, {6, 6}, {4, 6},
}};

// walkable() for every value a tile's byte can take, looked up instead of called for each neighbour.
const std::array<bool, 256> kWalkableTile = [] {
  std::array<bool, 256> table{};
  for (std::size_t kind = 0; kind < table.size(); ++kind) table[kind] = walkable(static_cast<TileKind>(kind));
  return table;
}();
// The same as 1 where a tile blocks, so that it combines with a cell's mark by OR.
const std::array<std::uint8_t, 256> kBlockingTile = [] {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t kind = 0; kind < table.size(); ++kind) table[kind] = kWalkableTile[kind] ? 0 : 1;
  return table;
}();

// Which of a cell's neighbours block, as a byte: bit m for kMoves[m].
using NeighbourMask = std::uint8_t;

// For every neighbour mask, the moves a search tries (bit m for kMoves[m]): a move is tried when its
// cell does not block and, for a corner move, not both cells beside it block.
constexpr std::array<std::uint8_t, 256> kTriedMoves = [] {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t mask = 0; mask < table.size(); ++mask) {
    const auto blocks = [mask](std::size_t m) { return ((mask >> m) & 1U) != 0; };
    for (std::size_t m = 0; m < kMoves.size(); ++m) {
      if (blocks(m) || (blocks(kCornerSides[m][0]) && blocks(kCornerSides[m][1]))) continue;
      table[mask] = static_cast<std::uint8_t>(table[mask] | (1U << m));
    }
  }
  return table;
}();

// How far apart two coordinates are.
std::uint64_t axis_distance(std::int64_t a, std::int64_t b) { return static_cast<std::uint64_t>(std::abs(a - b)); }

// The octile distance over `dx` columns and `dy` rows, saturated: 10 * |dx - dy| + 14 * min(dx, dy).
std::uint32_t octile(std::uint64_t dx, std::uint64_t dy) {
  const std::uint64_t lo = std::min(dx, dy);
  const std::uint64_t hi = std::max(dx, dy);
  const std::uint64_t h = kStraightStepCost * (hi - lo) + kDiagonalStepCost * lo;
  return h > kCostMax ? kCostMax : static_cast<std::uint32_t>(h);
}

// Parent links in the search state: cell indexes, and two values no index takes.
constexpr std::uint32_t kNoParent = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t kParentIsStart = kNoParent - 1;
// Maps with more cells than this are not searched (their indexes would reach the two values above).
constexpr std::uint64_t kMaxSearchCells = kParentIsStart;

// Search state of one cell. It belongs to the current search only when its stamp is the search's
// generation (reached: g and parent hold) or one more (closed as well); any older stamp means
// unreached, so a new search starts without clearing the cells of the last one.
struct SearchCell {
  std::uint32_t stamp = 0;
  std::uint32_t g = 0;
  std::uint32_t parent = kNoParent;
};

// The state a search works in, kept from one search to the next on each thread: the cells grow to
// the largest map searched and are stamped instead of cleared, and the open list keeps its room.
class SearchSpace {
 public:
  // Readies the state for a search over `cell_count` cells; answers the search's generation.
  std::uint32_t begin(std::size_t cell_count) {
    if (cells_.size() < cell_count) cells_.resize(cell_count);
    if (generation_ >= kLastGeneration) {
      // Every stamp ever given is forgotten before the generations start again.
      for (SearchCell& cell : cells_) cell.stamp = 0;
      generation_ = 0;
    }
    generation_ += kGenerationStep;
    open_.clear();
    return generation_;
  }

  SearchCell* cells() { return cells_.data(); }
  PathHeap& open() { return open_; }

 private:
  // Each search takes two stamps: reached and closed.
  static constexpr std::uint32_t kGenerationStep = 2;
  static constexpr std::uint32_t kLastGeneration = std::numeric_limits<std::uint32_t>::max() - kGenerationStep;

  std::vector<SearchCell> cells_;
  std::uint32_t generation_ = 0;
  PathHeap open_;
};

SearchSpace& thread_search_space() {
  // Per thread, so searches on different threads never share state.
  thread_local SearchSpace space;
  return space;
}

// The cells a path can use: those inside the map's stated size, its grid and its flat cells (every
// cell that does not block lies there), with what blocks and costs.
class SearchGrid {
 public:
  SearchGrid(const Carte& map, const world::AreaCells& cells) : grid_(map.grid), marked_(cells.marked.data()) {
    constexpr std::uint64_t kMaxSide = std::numeric_limits<std::int32_t>::max();
    width_ = std::min<std::uint64_t>({map.width, cells.width, kMaxSide});
    height_ = std::min<std::uint64_t>({map.height, cells.height, grid_.size(), kMaxSide});
    stride_ = cells.width;
    if (!cells.costs.empty()) costs_ = cells.costs.data();
    full_rows_ = true;
    for (std::uint64_t y = 0; y < height_; ++y) full_rows_ = full_rows_ && grid_[y].size() >= width_;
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

  // Whether every neighbour of the cell lies inside the grid and its rows.
  bool inner(std::int64_t x, std::int64_t y) const {
    return full_rows_ && x >= 1 && y >= 1 && static_cast<std::uint64_t>(x) + 1 < width_ &&
           static_cast<std::uint64_t>(y) + 1 < height_;
  }
  // Which of the eight neighbours of the cell block, for any cell.
  NeighbourMask neighbours_blocked(std::int64_t x, std::int64_t y) const {
    unsigned mask = 0;
    for (std::size_t m = 0; m < kMoves.size(); ++m) {
      mask |= static_cast<unsigned>(blocks(x + kMoves[m].dx, y + kMoves[m].dy)) << m;
    }
    return static_cast<NeighbourMask>(mask);
  }
  // The same for an inner cell at `index`, without a branch.
  NeighbourMask inner_neighbours_blocked(std::int64_t x, std::int64_t y, std::uint32_t index) const {
    const auto uy = static_cast<std::size_t>(y);
    const auto ux = static_cast<std::size_t>(x);
    const auto* above = reinterpret_cast<const std::uint8_t*>(grid_[uy - 1].data()) + ux;
    const auto* row = reinterpret_cast<const std::uint8_t*>(grid_[uy].data()) + ux;
    const auto* below = reinterpret_cast<const std::uint8_t*>(grid_[uy + 1].data()) + ux;
    const std::uint8_t* up = marked_ + index - stride_;
    const std::uint8_t* mid = marked_ + index;
    const std::uint8_t* down = marked_ + index + stride_;
    // In kMoves order: the row above, the two beside, the row below.
    const unsigned mask = static_cast<unsigned>(up[-1] | kBlockingTile[above[-1]]) |
                          static_cast<unsigned>(up[0] | kBlockingTile[above[0]]) << 1 |
                          static_cast<unsigned>(up[1] | kBlockingTile[above[1]]) << 2 |
                          static_cast<unsigned>(mid[-1] | kBlockingTile[row[-1]]) << 3 |
                          static_cast<unsigned>(mid[1] | kBlockingTile[row[1]]) << 4 |
                          static_cast<unsigned>(down[-1] | kBlockingTile[below[-1]]) << 5 |
                          static_cast<unsigned>(down[0] | kBlockingTile[below[0]]) << 6 |
                          static_cast<unsigned>(down[1] | kBlockingTile[below[1]]) << 7;
    return static_cast<NeighbourMask>(mask);
  }
  // How far a move shifts a cell's index.
  std::int64_t offset(const Move& move) const { return std::int64_t{move.dy} * stride_ + move.dx; }

  std::uint64_t width() const { return width_; }
  std::uint64_t height() const { return height_; }

 private:
  const std::vector<std::vector<TileKind>>& grid_;
  const std::uint8_t* marked_;
  const std::uint32_t* costs_ = nullptr;
  std::uint64_t width_ = 0;
  std::uint64_t height_ = 0;
  std::uint32_t stride_ = 0;
  bool full_rows_ = false;  // every row holds the grid's whole width
};

}  // namespace

// ---- Searches -------------------------------------------------------------------------------------

std::uint32_t heuristic(I32Pair cell, I32Pair goal) {
  return octile(axis_distance(cell.first, goal.first), axis_distance(cell.second, goal.second));
}

namespace {

// The search itself, for an area with stored costs or without (so the loop does not ask for each
// neighbour).
template <bool kHasCosts>
CellPath search(I32Pair start, I32Pair goal, const SearchGrid& grid, std::uint64_t& expanded) {
  SearchSpace& space = thread_search_space();
  const std::uint32_t reached = space.begin(grid.cell_count());
  const std::uint32_t closed = reached + 1;

  // The cells' state, read through a local pointer so the loop does not fetch the thread's state
  // again after every push.
  SearchCell* const state = space.cells();
  const bool start_indexed = grid.contains(start.first, start.second);
  if (start_indexed) state[grid.at(start.first, start.second)] = SearchCell{reached, 0, kNoParent};

  // How far each move shifts a cell's index.
  std::array<std::int64_t, kMoves.size()> offsets{};
  for (std::size_t m = 0; m < kMoves.size(); ++m) offsets[m] = grid.offset(kMoves[m]);

  PathHeap& open = space.open();
  open.push(PathNode{start.first, start.second, 0, heuristic(start, goal)});
  CellPath path;

  while (!open.empty()) {
    const PathNode node = open.pop();
    if (node.x == goal.first && node.y == goal.second) {
      // Rebuild from the goal back to (not including) the start. Every step costs at least a
      // straight step and every cell before the goal was expanded, so this room is enough.
      path.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(node.g / kStraightStepCost, expanded)) + 1);
      path.push_back(goal);
      std::uint32_t parent = state[grid.at(goal.first, goal.second)].parent;
      while (parent != kNoParent && parent != kParentIsStart) {
        path.push_back(grid.cell(parent));
        parent = state[parent].parent;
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
      SearchCell& cell = state[index];
      if (cell.stamp == closed) continue;
      cell.stamp = closed;
      if (!at_start) here = index;
    }
    ++expanded;

    // An inner cell lies in the grid (the start only when it is indexed), and so do its neighbours.
    if (grid.inner(node.x, node.y)) {
      // Every neighbour of an inner cell lies in the grid, so all eight are looked at without a
      // branch: a move that is not tried, or finds its cell closed or no cheaper, leaves the cell
      // as it was and stages no node. The staged nodes go onto the open list in kMoves order,
      // as they would one by one.
      const unsigned tried = kTriedMoves[grid.inner_neighbours_blocked(node.x, node.y, index)];
      // Left uninitialised: a slot is written before it is counted.
      struct Staged {
        std::uint32_t move;  // index in kMoves
        std::uint32_t g;
      };
      std::array<Staged, kMoves.size()> staged;
      std::size_t count = 0;
      // The g of an edge and of a corner step, and the distances to the goal of the columns and
      // rows around the cell (left or above, the cell's own, right or below).
      const std::uint32_t straight_g = add_saturating(node.g, kStraightStepCost);
      const std::uint32_t corner_g = add_saturating(node.g, kDiagonalStepCost);
      const std::array<std::uint64_t, 3> column_distance = {axis_distance(node.x - 1, goal.first),
                                                            axis_distance(node.x, goal.first),
                                                            axis_distance(node.x + 1, goal.first)};
      const std::array<std::uint64_t, 3> row_distance = {axis_distance(node.y - 1, goal.second),
                                                         axis_distance(node.y, goal.second),
                                                         axis_distance(node.y + 1, goal.second)};
#pragma GCC unroll 8
      for (std::size_t m = 0; m < kMoves.size(); ++m) {
        const Move& move = kMoves[m];
        const auto n = static_cast<std::uint32_t>(std::int64_t{index} + offsets[m]);
        SearchCell& next = state[n];
        const SearchCell seen = next;
        std::uint32_t g = move.cost == kDiagonalStepCost ? corner_g : straight_g;
        if constexpr (kHasCosts) g = add_saturating(g, grid.cost(n));
        const std::uint32_t known = seen.stamp == reached ? seen.g : kCostMax;
        // All ones when the cell takes the new g, else zero; the cell is written either way.
        const std::uint32_t better = 0U - (((tried >> m) & 1U) & static_cast<std::uint32_t>(seen.stamp != closed) &
                                           static_cast<std::uint32_t>(g < known));
        next = SearchCell{(reached & better) | (seen.stamp & ~better), (g & better) | (seen.g & ~better),
                          (here & better) | (seen.parent & ~better)};
        staged[count] = Staged{static_cast<std::uint32_t>(m), g};
        count += better & 1U;
      }
      // The estimate is worked out only for the staged nodes: most moves stage none.
      for (std::size_t k = 0; k < count; ++k) {
        const Move& move = kMoves[staged[k].move];
        const std::uint32_t h = octile(column_distance[static_cast<std::size_t>(move.dx + 1)],
                                       row_distance[static_cast<std::size_t>(move.dy + 1)]);
        open.push(PathNode{node.x + move.dx, node.y + move.dy, staged[k].g, add_saturating(staged[k].g, h)});
      }
      continue;
    }

    // Any other cell (on the map's edge, or a start outside the grid): the moves to try, in kMoves
    // order, one bit each, taken lowest first.
    unsigned tried = kTriedMoves[grid.neighbours_blocked(node.x, node.y)];
    for (; tried != 0; tried &= tried - 1) {
      const auto m = static_cast<std::size_t>(std::countr_zero(tried));
      const Move& move = kMoves[m];
      const std::int64_t nx = std::int64_t{node.x} + move.dx;
      const std::int64_t ny = std::int64_t{node.y} + move.dy;
      const std::uint32_t n = grid.at(nx, ny);
      SearchCell& next = state[n];
      // A closed cell holds the stamp `closed`, a reached one `reached` and its g; any other is
      // unreached and counts as the largest g.
      if (next.stamp == closed) continue;
      std::uint32_t g = add_saturating(node.g, move.cost);
      if constexpr (kHasCosts) g = add_saturating(g, grid.cost(n));
      if (!(g < (next.stamp == reached ? next.g : kCostMax))) continue;
      next = SearchCell{reached, g, here};
      const auto cx = static_cast<std::int32_t>(nx);
      const auto cy = static_cast<std::int32_t>(ny);
      open.push(PathNode{cx, cy, g, add_saturating(g, heuristic({cx, cy}, goal))});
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
  if (cartographer.is_blocking(area, goal.first, goal.second)) return {};
  const SearchGrid grid(*map, *cells);
  if (!grid.searchable()) return {};

  std::uint64_t expanded = 0;
  CellPath path = grid.has_costs() ? search<true>(start, goal, grid, expanded)
                                   : search<false>(start, goal, grid, expanded);
  if (stats != nullptr) stats->nodes_expanded += expanded;
  return path;
}

// ---- Groups of cells joined by moves ---------------------------------------------------------------

namespace {

constexpr std::uint32_t kNoGroup = std::numeric_limits<std::uint32_t>::max();

// Splits the cells of the area's grid into groups: two walkable cells share a group exactly when a
// chain of the moves a search takes joins them (a move and its reverse are allowed alike: the same
// cell must not block and the same two cells beside a corner step must not both block, so the
// groups are well defined). kNoGroup where a cell blocks or lies outside the grid.
void work_out_groups(const SearchGrid& grid, std::vector<std::uint32_t>& group) {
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
        const I32Pair cell = grid.cell(pending.back());
        pending.pop_back();
        for (unsigned tried = kTriedMoves[grid.neighbours_blocked(cell.first, cell.second)]; tried != 0;
             tried &= tried - 1) {
          const Move& move = kMoves[static_cast<std::size_t>(std::countr_zero(tried))];
          const std::uint32_t n = grid.at(std::int64_t{cell.first} + move.dx, std::int64_t{cell.second} + move.dy);
          if (group[n] != kNoGroup) continue;
          group[n] = next_group;
          pending.push_back(n);
        }
      }
      ++next_group;
    }
  }
}

// The area's groups, worked out again when its tiles or marks changed since they last were.
const std::vector<std::uint32_t>& current_groups(const SearchGrid& grid, const world::AreaCells& cells) {
  world::AreaCells::CellGroups& groups = cells.groups;
  if (groups.version != cells.map_version) {
    work_out_groups(grid, groups.group);
    groups.version = cells.map_version;
  }
  return groups.group;
}

}  // namespace

bool path_ruled_out(I32Pair start, I32Pair goal, std::string_view area, const Cartographer& cartographer) {
  const Carte* map = cartographer.get_map(area);
  const world::AreaCells* cells = cartographer.area_cells(area);
  if (map == nullptr || cells == nullptr) return false;
  const SearchGrid grid(*map, *cells);
  if (!grid.searchable() || !grid.contains(goal.first, goal.second)) return false;
  const std::vector<std::uint32_t>& group = current_groups(grid, *cells);
  const std::uint32_t goal_group = group[grid.at(goal.first, goal.second)];
  if (goal_group == kNoGroup) return true;
  if (grid.contains(start.first, start.second)) {
    const std::uint32_t start_group = group[grid.at(start.first, start.second)];
    if (start_group != kNoGroup) return start_group != goal_group;
  }
  // A start that blocks or lies outside the grid is never entered again: the search reaches
  // exactly the groups of the cells it can step to from there.
  for (unsigned tried = kTriedMoves[grid.neighbours_blocked(start.first, start.second)]; tried != 0;
       tried &= tried - 1) {
    const Move& move = kMoves[static_cast<std::size_t>(std::countr_zero(tried))];
    const std::uint32_t n = grid.at(std::int64_t{start.first} + move.dx, std::int64_t{start.second} + move.dy);
    if (group[n] == goal_group) return false;
  }
  return true;
}

std::optional<std::vector<PortalEdge>> find_portal_route(std::string_view start_area, std::string_view goal_area,
                                                         const Cartographer& cartographer) {
  struct Entry {
    std::string area;
    std::vector<PortalEdge> edges;
  };
  std::unordered_set<std::string, world::StringHash, std::equal_to<>> visited;
  visited.emplace(start_area);
  std::deque<Entry> queue;
  queue.push_back(Entry{std::string(start_area), {}});
  while (!queue.empty()) {
    Entry entry = std::move(queue.front());
    queue.pop_front();
    for (const PortalEdge* edge : cartographer.portals_in_area(entry.area)) {
      const bool forward = edge->area_a == entry.area;
      const std::string& next = forward ? edge->area_b : edge->area_a;
      if (!visited.insert(next).second) continue;
      std::vector<PortalEdge> route = entry.edges;
      route.push_back(forward ? PortalEdge{entry.area, edge->pos_a, next, edge->pos_b}
                              : PortalEdge{entry.area, edge->pos_b, next, edge->pos_a});
      if (next == goal_area) return route;
      queue.push_back(Entry{next, std::move(route)});
    }
  }
  return std::nullopt;
}

std::vector<AreaStep> find_multi_area_path(std::string_view start_area, I32Pair start, std::string_view goal_area,
                                           I32Pair goal, const Cartographer& cartographer) {
  if (start_area == goal_area) {
    CellPath path = find_path(start, goal, start_area, cartographer);
    if (path.empty()) return {};
    return {AreaStep{std::string(start_area), std::move(path)}};
  }
  std::optional<std::vector<PortalEdge>> route = find_portal_route(start_area, goal_area, cartographer);
  if (!route) return {};

  std::vector<AreaStep> legs;
  I32Pair current = start;
  for (PortalEdge& edge : *route) {
    CellPath leg = find_path(current, edge.pos_a, edge.area_a, cartographer);
    if (leg.empty()) {
      if (current != edge.pos_a) return {};  // the departure cell cannot be reached
    } else {
      legs.push_back(AreaStep{std::move(edge.area_a), std::move(leg)});
    }
    current = edge.pos_b;
  }
  CellPath last = find_path(current, goal, goal_area, cartographer);
  if (last.empty()) {
    if (current == goal) return legs;
    return {};
  }
  legs.push_back(AreaStep{std::string(goal_area), std::move(last)});
  return legs;
}


}  // namespace ormela::utils
