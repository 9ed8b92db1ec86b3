#include "world/pathfinding.hpp"

#include <algorithm>
#include <array>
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
using world::CellMap;
using world::CellSet;
using world::PortalEdge;

constexpr std::uint32_t kCostMax = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kNoParent = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kParentIsStart = kNoParent - 1;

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

constexpr std::uint8_t kClosed = 1;
constexpr std::uint8_t kMarked = 2;  // the cell is in the area's blocked set

// Search state of one cell, with what the area's blocked set and costs say of it.
struct CellState {
  std::uint64_t parent = kNoParent;  // index of the cell it was reached from
  std::uint32_t g = kCostMax;        // best cost so far; the largest value means none yet
  std::uint32_t extra = 0;           // movement cost of the cell
  std::uint8_t flags = 0;
};

// Dense index over the cells a path can use: every cell that does not block lies inside the
// stored grid, whose extent this covers.
class CellIndex {
 public:
  explicit CellIndex(const Carte& map) {
    height_ = std::min<std::size_t>(map.height, map.grid.size());
    std::size_t longest = 0;
    for (std::size_t y = 0; y < height_; ++y) longest = std::max(longest, map.grid[y].size());
    width_ = std::min<std::size_t>(map.width, longest);
  }

  std::size_t size() const { return width_ * height_; }
  bool contains(std::int64_t x, std::int64_t y) const {
    return x >= 0 && y >= 0 && static_cast<std::uint64_t>(x) < width_ && static_cast<std::uint64_t>(y) < height_;
  }
  std::uint64_t at(std::int64_t x, std::int64_t y) const {
    return static_cast<std::uint64_t>(y) * width_ + static_cast<std::uint64_t>(x);
  }
  I32Pair cell(std::uint64_t index) const {
    return {static_cast<std::int32_t>(index % width_), static_cast<std::int32_t>(index / width_)};
  }

 private:
  std::size_t width_ = 0;
  std::size_t height_ = 0;
};

}  // namespace

// ---- Open list ------------------------------------------------------------------------------------

void PathHeap::push(PathNode node) {
  nodes_.push_back(node);
  std::size_t pos = nodes_.size() - 1;
  while (pos > 0) {
    const std::size_t parent = (pos - 1) / 2;
    if (!(nodes_[parent].f > node.f)) break;
    nodes_[pos] = nodes_[parent];
    pos = parent;
  }
  nodes_[pos] = node;
}

PathNode PathHeap::pop() {
  const PathNode last = nodes_.back();
  nodes_.pop_back();
  if (nodes_.empty()) return last;
  const PathNode top = nodes_[0];
  const std::size_t end = nodes_.size();
  std::size_t pos = 0;
  std::size_t child = 1;
  // Walk the hole down to the bottom.
  while (end >= 2 && child <= end - 2) {
    if (nodes_[child + 1].f <= nodes_[child].f) ++child;
    nodes_[pos] = nodes_[child];
    pos = child;
    child = 2 * pos + 1;
  }
  if (child == end - 1) {
    nodes_[pos] = nodes_[child];
    pos = child;
  }
  // Fill it with the last node and move that up.
  while (pos > 0) {
    const std::size_t parent = (pos - 1) / 2;
    if (!(nodes_[parent].f > last.f)) break;
    nodes_[pos] = nodes_[parent];
    pos = parent;
  }
  nodes_[pos] = last;
  return top;
}

// ---- Searches -------------------------------------------------------------------------------------

std::uint32_t heuristic(I32Pair cell, I32Pair goal) {
  const std::uint64_t dx =
      static_cast<std::uint64_t>(std::abs(std::int64_t{cell.first} - std::int64_t{goal.first}));
  const std::uint64_t dy =
      static_cast<std::uint64_t>(std::abs(std::int64_t{cell.second} - std::int64_t{goal.second}));
  const std::uint64_t lo = std::min(dx, dy);
  const std::uint64_t hi = std::max(dx, dy);
  const std::uint64_t h = kStraightStepCost * (hi - lo) + kDiagonalStepCost * lo;
  return h > kCostMax ? kCostMax : static_cast<std::uint32_t>(h);
}

CellPath find_path(I32Pair start, I32Pair goal, std::string_view area, const Cartographer& cartographer,
                   PathSearchStats* stats) {
  if (start == goal) return {};
  const Carte* map = cartographer.get_map(area);
  if (map == nullptr) return {};
  if (cartographer.is_blocking(area, goal.first, goal.second)) return {};

  // The area's marked cells and costs are copied into the dense state once, so the search itself
  // makes no keyed lookups.
  const CellIndex index(*map);
  std::vector<CellState> state(index.size());
  if (const CellSet* blocked = cartographer.blocked_cells(area)) {
    for (std::uint64_t key : *blocked) {
      const auto [x, y] = world::unpack_cell(key);
      if (index.contains(x, y)) state[index.at(x, y)].flags |= kMarked;
    }
  }
  if (const CellMap<std::uint32_t>* costs = cartographer.movement_costs_in(area)) {
    for (const auto& [key, cost] : *costs) {
      const auto [x, y] = world::unpack_cell(key);
      if (index.contains(x, y)) state[index.at(x, y)].extra = cost;
    }
  }
  // As the Cartographer's is_blocking: outside the map, marked, or water. Every cell that does not
  // block lies inside the index, which lies inside the map.
  const auto& grid = map->grid;
  auto blocks = [&](std::int64_t x, std::int64_t y) {
    if (!index.contains(x, y)) return true;
    if ((state[index.at(x, y)].flags & kMarked) != 0) return true;
    const auto& row = grid[static_cast<std::size_t>(y)];
    const auto ux = static_cast<std::size_t>(x);
    return ux >= row.size() || !walkable(row[ux]);
  };
  const bool start_indexed = index.contains(start.first, start.second);
  if (start_indexed) state[index.at(start.first, start.second)].g = 0;

  PathHeap open;
  open.reserve(64);
  open.push(PathNode{start.first, start.second, 0, heuristic(start, goal)});
  std::uint64_t expanded = 0;
  CellPath path;

  while (!open.empty()) {
    const PathNode node = open.pop();
    const bool at_start = node.x == start.first && node.y == start.second;
    if (node.x == goal.first && node.y == goal.second) {
      // Rebuild from the goal back to (not including) the start.
      path.push_back(goal);
      std::uint64_t parent = state[index.at(goal.first, goal.second)].parent;
      while (parent != kNoParent && parent != kParentIsStart) {
        path.push_back(index.cell(parent));
        parent = state[parent].parent;
      }
      std::reverse(path.begin(), path.end());
      break;
    }
    // Every node but the start's lies inside the index (it was a passable neighbour).
    std::uint64_t here = kParentIsStart;
    if (!at_start || start_indexed) {
      const std::uint64_t i = index.at(node.x, node.y);
      if ((state[i].flags & kClosed) != 0) continue;
      state[i].flags |= kClosed;
      if (!at_start) here = i;
    }
    ++expanded;

    for (const Move& move : kMoves) {
      const std::int64_t nx = std::int64_t{node.x} + move.dx;
      const std::int64_t ny = std::int64_t{node.y} + move.dy;
      if (blocks(nx, ny)) continue;
      const std::uint64_t n = index.at(nx, ny);
      if ((state[n].flags & kClosed) != 0) continue;
      if (move.dx != 0 && move.dy != 0 && blocks(nx, node.y) && blocks(node.x, ny)) continue;
      const auto cx = static_cast<std::int32_t>(nx);
      const auto cy = static_cast<std::int32_t>(ny);
      const std::uint32_t g = add_saturating(add_saturating(node.g, move.cost), state[n].extra);
      if (!(g < state[n].g)) continue;
      state[n].parent = here;
      state[n].g = g;
      open.push(PathNode{cx, cy, g, add_saturating(g, heuristic({cx, cy}, goal))});
    }
  }
  if (stats != nullptr) stats->nodes_expanded += expanded;
  return path;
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
