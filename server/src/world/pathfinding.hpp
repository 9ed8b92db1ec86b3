#pragma once

// Path finding: A* from one cell to another inside one area and routes over portal edges between
// areas. No search changes the world.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "components.hpp"
#include "utils/function_ref.hpp"
#include "world/cartographer.hpp"

namespace ormela::world {

// Cost of a step to an edge neighbour and to a corner neighbour.
inline constexpr std::uint32_t kStraightStepCost = 10;
inline constexpr std::uint32_t kDiagonalStepCost = 14;

// A path inside one area: the cells after the start, ending with the goal. Empty: no path.
using CellPath = std::vector<I32Pair>;

// One node of the open list: a cell with its cost so far (g) and its estimate (f = g + h).
struct PathNode {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t g = 0;
  std::uint32_t f = 0;
  friend bool operator==(const PathNode&, const PathNode&) = default;
};

// The open list: an array-backed binary min-heap ordered on f alone. Which of several equally
// cheap nodes comes out first is fixed by the sift rules below, and so is which of several equally
// cheap paths a search returns. The heap is the first `size` nodes of an array that holds at least
// open_list_room(size) nodes: a pop reads the f of the hole's grandchildren before it knows which
// child the hole moves to, so that it need not wait for one level's loads before starting the next
// level's, and these reads may go past the heap's end.
constexpr std::size_t open_list_room(std::size_t size) { return 2 * size + 3; }

// Appends the node and moves it up while its parent has a strictly greater f.
void open_list_push(PathNode* nodes, std::size_t& size, PathNode node);
// Takes the root. The last node leaves the array; the root's hole walks down to the bottom, taking
// the child with the smaller f at each level (the right one when both are equal, a lone left child
// at the bottom); the last node fills the hole and moves up while its parent has a strictly greater
// f. The heap must not be empty.
PathNode open_list_pop(PathNode* nodes, std::size_t& size);
// Puts `node` into the empty slot `pos` of the heap, or above it: every ancestor with a strictly
// greater f moves down one level.
void open_list_climb(PathNode* nodes, std::size_t pos, PathNode node);

// The open list with an array of its own.
class PathHeap {
 public:
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  // Empties the heap and keeps its room.
  void clear() { size_ = 0; }
  void push(PathNode node) {
    if (nodes_.size() < open_list_room(size_ + 1)) nodes_.resize(2 * open_list_room(size_ + 1));
    open_list_push(nodes_.data(), size_, node);
  }
  PathNode pop() { return open_list_pop(nodes_.data(), size_); }

 private:
  std::vector<PathNode> nodes_;
  std::size_t size_ = 0;
};

// A node's four numbers as one 16-byte value, so that a node is read, chosen and written whole:
// a node written field by field and read back whole soon after cannot be passed on from the
// pending writes, and the read waits until they are all done.
using PathNodeLanes = std::uint32_t __attribute__((vector_size(sizeof(PathNode))));
static_assert(sizeof(PathNodeLanes) == sizeof(PathNode));
inline constexpr int kPathNodeFLane = 3;
static_assert(offsetof(PathNode, f) == kPathNodeFLane * sizeof(std::uint32_t));

[[gnu::always_inline]] inline PathNodeLanes path_node_lanes(const PathNode& node) {
  return PathNodeLanes{static_cast<std::uint32_t>(node.x), static_cast<std::uint32_t>(node.y), node.g, node.f};
}
[[gnu::always_inline]] inline PathNodeLanes load_path_node(const PathNode* slot) {
  PathNodeLanes lanes;
  std::memcpy(&lanes, static_cast<const void*>(slot), sizeof lanes);
  return lanes;
}
[[gnu::always_inline]] inline void store_path_node(PathNode* slot, PathNodeLanes lanes) {
  std::memcpy(static_cast<void*>(slot), &lanes, sizeof lanes);
}
// `yes` where `mask` is all ones, `no` where it is zero.
[[gnu::always_inline]] inline PathNodeLanes choose_path_node(std::uint32_t mask, PathNodeLanes yes,
                                                             PathNodeLanes no) {
  const PathNodeLanes lanes_mask = PathNodeLanes{} + mask;
  return (yes & lanes_mask) | (no & ~lanes_mask);
}

// Defined here so that a search inlines them into its loop.
[[gnu::always_inline]] inline void open_list_climb(PathNode* nodes, std::size_t pos, PathNode node) {
  // How far a node climbs is as good as random, and a branch on it would be mispredicted about as
  // often as not. So the lowest levels are settled by selects, without a branch: f never decreases
  // from the root down, so the ancestors with a greater f are the ones nearest the bottom, and each
  // level takes its parent (while that one has a greater f), the node (at the first level whose
  // parent does not) or itself (above that). Each level reads its parent whole before the compare
  // and chooses among values, so no read waits for the compare. Only a node that climbs past these
  // levels takes a loop.
  constexpr int kSelectLevels = 3;
  const PathNodeLanes lanes = path_node_lanes(node);
  // What the current level takes when its parent stays: the node until it is placed, then the
  // level's own node.
  PathNodeLanes waiting = lanes;
  std::uint32_t last_down = ~0U;  // all ones while the node is still below the current level
#pragma GCC unroll 3
  for (int level = 0; level < kSelectLevels; ++level) {
    if (pos == 0) break;
    const std::size_t parent = (pos - 1) / 2;
    const PathNodeLanes up = load_path_node(nodes + parent);
    // All ones when the parent moves down (a mask: the compiler would branch on a ?: here).
    const std::uint32_t down = 0U - static_cast<std::uint32_t>(up[kPathNodeFLane] > node.f);
    store_path_node(nodes + pos, choose_path_node(down, up, waiting));
    waiting = choose_path_node(down, lanes, up);
    last_down = down;
    pos = parent;
  }
  if (last_down == 0) return;  // placed
  while (pos > 0) {
    const std::size_t parent = (pos - 1) / 2;
    if (!(nodes[parent].f > node.f)) break;
    nodes[pos] = nodes[parent];
    pos = parent;
  }
  store_path_node(nodes + pos, lanes);
}

[[gnu::always_inline]] inline void open_list_push(PathNode* nodes, std::size_t& size, PathNode node) {
  const std::size_t pos = size++;
  open_list_climb(nodes, pos, node);
}

[[gnu::always_inline]] inline PathNode open_list_pop(PathNode* nodes, std::size_t& size) {
  const PathNode last = nodes[--size];
  if (size == 0) return last;
  const PathNode top = nodes[0];
  const std::size_t end = size;
  std::size_t pos = 0;
  std::size_t child = 1;
  // Walk the hole down to the bottom. The child is chosen by arithmetic rather than a branch: which
  // child is smaller is as good as random, and a mispredicted branch per level costs more than
  // the whole step. The f of both children of both children are read ahead (they lie side by side),
  // so each level waits on a compare, not on a load.
  std::uint32_t left_f = nodes[1].f;
  std::uint32_t right_f = nodes[2].f;
  while (child + 1 < end) {
    const std::size_t grandchild = 2 * child + 1;
    const std::uint32_t f0 = nodes[grandchild].f;
    const std::uint32_t f1 = nodes[grandchild + 1].f;
    const std::uint32_t f2 = nodes[grandchild + 2].f;
    const std::uint32_t f3 = nodes[grandchild + 3].f;
    const bool right = right_f <= left_f;
    nodes[pos] = nodes[child + static_cast<std::size_t>(right)];
    pos = child + static_cast<std::size_t>(right);
    left_f = right ? f2 : f0;
    right_f = right ? f3 : f1;
    child = grandchild + 2 * static_cast<std::size_t>(right);
  }
  if (child == end - 1) {
    nodes[pos] = nodes[child];
    pos = child;
  }
  // Fill it with the last node.
  open_list_climb(nodes, pos, last);
  return top;
}

// Figures of one search, for measurement.
struct PathSearchStats {
  std::uint64_t nodes_expanded = 0;  // cells closed
};

// Sets up the calling thread's search state, which path searches on that thread reuse. The C
// library allocates when a thread first uses such state and ends the process when it cannot, so a
// thread that searches calls this at its start, while it still has room: a search later, under a
// memory limit, then never meets that allocation.
void prepare_thread_for_path_searches();

// Octile distance in steps of 10 and 14: 10 * |dx - dy| + 14 * min(dx, dy).
std::uint32_t heuristic(I32Pair cell, I32Pair goal);

// A* from `start` to `goal` inside `area`. Empty when start equals goal, the area has no map, the
// goal blocks or nothing leads there. The start cell is never tested. A corner step is refused
// only when both cells beside it block. Costs saturate instead of wrapping.
CellPath find_path(I32Pair start, I32Pair goal, std::string_view area, const world::Cartographer& cartographer,
                   PathSearchStats* stats = nullptr);

// True only when find_path(start, goal, area, cartographer) certainly finds no path: the goal is
// not walkable (a goal off the area's map never is), or no chain of the moves a search takes joins
// it to the start (from a start that blocks or lies outside the map: to any cell the start can
// step to). False does not promise a path
// (stored costs that saturate can still stop a search). Answered from the area's cells grouped by
// those moves, kept with the area through changes to single cells and worked out again on the first
// question after any other change, so it costs no search. Like other lazily kept answers of the
// Cartographer, asked from one thread at a time.
bool path_ruled_out(I32Pair start, I32Pair goal, std::string_view area, const world::Cartographer& cartographer);

// True only when, from `start`, a search inside `area` can certainly reach neither the footprint's
// origin cell nor any cell of the ring around the footprint (origin, width and height; a size of 0
// counts as 1): every walk onto an item there, or next to a target there, must fail. `passed`, when
// given, is never counted: the cell a walk from another area crosses onto and steps off at once
// (the far end's own cell of a portal or door), on which it never ends. Answered from the same
// groups as path_ruled_out, at a cost of the ring's cells on the map.
bool footprint_ruled_out(I32Pair start, I32Pair origin, U32Pair size, std::string_view area,
                         const world::Cartographer& cartographer, std::optional<I32Pair> passed = std::nullopt);

// The groups of path_ruled_out, for questions about many cells of one area: a walkable goal is
// ruled out from a start exactly when its group is not among the start's. An area whose cells are
// not grouped (no map, or a map too large to search) rules nothing out: all its cells, and every
// start, are given kAnyCellGroup.
inline constexpr std::uint32_t kAnyCellGroup = world::kNoCellGroup - 1;
// The groups a walk from one cell can reach: the cell's own, or, for a cell that blocks or lies
// off the map, those of the cells it can step to (none when it can step nowhere).
struct StartGroups {
  std::array<std::uint32_t, world::kCellMoves.size()> groups{};
  std::size_t count = 0;
  bool contains(std::uint32_t group) const;
  friend bool operator==(const StartGroups&, const StartGroups&) = default;
};
StartGroups start_groups_of(I32Pair start, std::string_view area, const world::Cartographer& cartographer);
// The group of a cell: kNoCellGroup where it blocks or lies off the map, kAnyCellGroup in an area
// whose cells are not grouped.
std::uint32_t cell_group_of(I32Pair cell, std::string_view area, const world::Cartographer& cartographer);
// The groups of one area's cells looked up once, for loops over many of its cells: answers as
// cell_group_of does. Keep it no longer than such a loop (any change to the area's map may
// regroup its cells).
class AreaCellGroups {
 public:
  std::uint32_t at(I32Pair cell) const {
    if (groups_ == nullptr) return kAnyCellGroup;
    if (static_cast<std::uint64_t>(cell.first) >= width_ || static_cast<std::uint64_t>(cell.second) >= height_) {
      return world::kNoCellGroup;
    }
    return (*groups_)[static_cast<std::size_t>(static_cast<std::uint64_t>(cell.second) * stride_ +
                                               static_cast<std::uint64_t>(cell.first))];
  }

 private:
  friend AreaCellGroups cell_groups_in(std::string_view area, const world::Cartographer& cartographer);
  const std::vector<std::uint32_t>* groups_ = nullptr;  // none: the cells are not grouped
  std::uint64_t width_ = 0;
  std::uint64_t height_ = 0;
  std::uint64_t stride_ = 0;
};
AreaCellGroups cell_groups_in(std::string_view area, const world::Cartographer& cartographer);

// path_ruled_out from one start, for questions about many goals of one area: the start's groups
// and the area's grouped cells are looked up once, and each goal then costs a read of its group.
// Answers as path_ruled_out does. Keep it no longer than such a loop (any change to the area's map
// may regroup its cells).
class WalkReach {
 public:
  WalkReach(I32Pair start, std::string_view area, const world::Cartographer& cartographer);
  bool ruled_out(I32Pair goal) const;

 private:
  const std::vector<std::uint32_t>* groups_ = nullptr;  // none: nothing on the map is ruled out
  std::uint64_t width_ = 0;
  std::uint64_t height_ = 0;
  std::uint64_t stride_ = 0;
  StartGroups start_;
  std::optional<U32Pair> map_size_;  // none: the area has no map
};

// The cell beside the footprint (origin, width and height; a size of 0 counts as 1) that a walk to
// it comes from: of the ring of cells around the footprint, the first that lies in the group
// holding the most ring cells, so that a pocket walled in beside the footprint is passed over for
// the open side. The ring is read row above first, left to right, then the sides row by row (left
// before right), then the row below. None when every ring cell blocks. Answered from the same
// groups as path_ruled_out, at a cost of the ring's cells.
std::optional<I32Pair> footprint_access_cell(I32Pair origin, U32Pair size, std::string_view area,
                                             const world::Cartographer& cartographer);

// Works out the area's cell groups now, when they are out of date, so that the first path question
// after a map is made or loaded does not pay for them inside a tick.
void prepare_path_groups(std::string_view area, const world::Cartographer& cartographer);

// The portal edges to cross from `start_area` to `goal_area` on the route with the fewest crossings
// (Cartographer::portal_routes, so every walk and every search takes the same one, but for a walk
// that cannot end on its goal that way, see find_multi_area_path), each written
// in travel orientation (area_a/pos_a: the area left and its portal cell; area_b/pos_b: the area
// entered and the arrival cell). None when no route exists, and from an area to itself.
std::optional<std::vector<world::PortalEdge>> find_portal_route(std::string_view start_area,
                                                                std::string_view goal_area,
                                                                const world::Cartographer& cartographer);

// The other ways into `goal_area`, for a walk that the route with the fewest crossings cannot end
// where it must (on the cell that route arrives on, which a crossing steps off at once, or on a cell
// it cannot reach from there): for each portal edge with one end in `goal_area` and the other in
// another area of the group (in the order portals() lists them), but for the last crossing of
// find_portal_route's route, the route with the fewest crossings to that other area followed by
// the edge, written as find_portal_route writes a route. Calls visit(route) for each until visit
// answers false. None from an area to itself.
void for_each_other_route_into(std::string_view start_area, std::string_view goal_area,
                               const world::Cartographer& cartographer,
                               utils::FunctionRef<bool(const std::vector<world::PortalEdge>&)> visit);

// Whether a leg of the route (edges in travel orientation, as find_portal_route writes them)
// certainly cannot be walked to its exit (path_ruled_out): from `start` to the first edge's
// departure cell, from each arrival cell to the next departure cell. False for an empty route.
bool route_legs_ruled_out(I32Pair start, const std::vector<world::PortalEdge>& route,
                          const world::Cartographer& cartographer);

// Legs of single-area paths chained through the portal route. A leg's steps leave out its starting
// cell, so an arrival cell is never listed. When that route cannot end on the goal (the goal is its
// arrival cell, or its last leg finds no path), the first other way into the goal's area
// (for_each_other_route_into) that ends on the goal is taken; with none, a goal that is the
// route's arrival cell is walked to the departure cell before it. Empty when there is no route or
// a leg cannot be walked.
std::vector<AreaStep> find_multi_area_path(std::string_view start_area, I32Pair start, std::string_view goal_area,
                                           I32Pair goal, const world::Cartographer& cartographer);

}  // namespace ormela::world
