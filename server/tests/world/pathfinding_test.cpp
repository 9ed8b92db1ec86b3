#include "world/pathfinding.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <queue>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../support/thread_exit_registrations.hpp"
#include "world/game_world.hpp"

namespace ormela::world {
namespace pathfinding_test {

using Cells = std::vector<I32Pair>;

constexpr std::uint32_t kHighCost = 100;

// Draws a map from rows of text: '.' grass, '~' water, '#' a cell marked blocked, 'X' grass with an
// extra movement cost of 100.
void draw(Cartographer& c, const std::string& area, const std::vector<std::string>& rows) {
  const auto h = static_cast<std::uint32_t>(rows.size());
  const auto w = static_cast<std::uint32_t>(rows.empty() ? 0 : rows[0].size());
  c.create_map(area, w, h);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const char ch = rows[y][x];
      const auto cx = static_cast<std::int32_t>(x);
      const auto cy = static_cast<std::int32_t>(y);
      if (ch == '~') c.set_tile(area, cx, cy, TileKind::Water);
      if (ch == '#') c.set_blocking(area, cx, cy, true);
      if (ch == 'X') c.set_movement_cost(area, cx, cy, kHighCost);
    }
  }
}

// The cost of walking `path` from `start`, checking that every step goes to an 8-neighbour that
// does not block and never cuts between two blocking cells. -1 for an illegal path.
std::int64_t walk_cost(const Cartographer& c, const std::string& area, I32Pair start, const Cells& path) {
  std::int64_t total = 0;
  I32Pair at = start;
  for (const I32Pair& next : path) {
    const std::int32_t dx = next.first - at.first;
    const std::int32_t dy = next.second - at.second;
    if (std::abs(dx) > 1 || std::abs(dy) > 1 || (dx == 0 && dy == 0)) return -1;
    if (c.is_blocking(area, next.first, next.second)) return -1;
    if (dx != 0 && dy != 0 && c.is_blocking(area, next.first, at.second) &&
        c.is_blocking(area, at.first, next.second)) {
      return -1;
    }
    total += (dx != 0 && dy != 0 ? kDiagonalStepCost : kStraightStepCost) + c.movement_cost_at(area, next.first, next.second);
    at = next;
  }
  return total;
}

TEST(PathHeapTest, EqualCostsComeOutInTheSiftOrder) {
  // Four nodes of equal f, tagged by x. The hole walks to the right child on equal f, so the
  // second pop is the third node pushed, not the second.
  PathHeap heap;
  for (std::int32_t tag = 0; tag < 4; ++tag) heap.push(PathNode{tag, 0, 0, 5});
  std::vector<std::int32_t> order;
  while (!heap.empty()) order.push_back(heap.pop().x);
  EXPECT_EQ(order, (std::vector<std::int32_t>{0, 2, 1, 3}));
}

// The open list's sift rules written plainly over a growing vector, one level at a time: the search
// and its reference must pop equally cheap nodes in exactly this order.
class PlainHeap {
 public:
  bool empty() const { return nodes_.empty(); }
  void push(PathNode node) {
    nodes_.push_back(node);
    std::size_t pos = nodes_.size() - 1;
    while (pos > 0 && nodes_[(pos - 1) / 2].f > node.f) {
      nodes_[pos] = nodes_[(pos - 1) / 2];
      pos = (pos - 1) / 2;
    }
    nodes_[pos] = node;
  }
  PathNode pop() {
    const PathNode last = nodes_.back();
    nodes_.pop_back();
    if (nodes_.empty()) return last;
    const PathNode top = nodes_[0];
    std::size_t pos = 0;
    while (2 * pos + 1 < nodes_.size()) {
      std::size_t child = 2 * pos + 1;
      if (child + 1 < nodes_.size() && nodes_[child + 1].f <= nodes_[child].f) ++child;
      nodes_[pos] = nodes_[child];
      pos = child;
    }
    while (pos > 0 && nodes_[(pos - 1) / 2].f > last.f) {
      nodes_[pos] = nodes_[(pos - 1) / 2];
      pos = (pos - 1) / 2;
    }
    nodes_[pos] = last;
    return top;
  }

 private:
  std::vector<PathNode> nodes_;
};

TEST(PathHeapTest, PopsInThePlainSiftOrder) {
  // Few distinct f values, so most pops choose among ties; heaps grow past several levels and
  // shrink to empty again, with pushes and pops mixed in changing proportions.
  std::mt19937 gen(31);
  for (int round = 0; round < 200; ++round) {
    PathHeap heap;
    PlainHeap plain;
    std::uniform_int_distribution<std::uint32_t> f(0, 1 + static_cast<std::uint32_t>(round % 7));
    const unsigned push_weight = 1 + static_cast<unsigned>(round % 4);
    for (int step = 0; step < 600; ++step) {
      if (plain.empty() || gen() % (push_weight + 1) != 0) {
        const PathNode node{step, round, static_cast<std::uint32_t>(step), f(gen)};
        heap.push(node);
        plain.push(node);
      } else {
        ASSERT_FALSE(heap.empty());
        ASSERT_EQ(heap.pop(), plain.pop()) << "round " << round << " step " << step;
      }
    }
    while (!plain.empty()) ASSERT_EQ(heap.pop(), plain.pop()) << "round " << round;
    EXPECT_TRUE(heap.empty());
  }
}

TEST(PathHeapTest, AlwaysPopsASmallestF) {
  std::mt19937 gen(7);
  std::uniform_int_distribution<std::uint32_t> f(0, 20);
  PathHeap heap;
  std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>> reference;
  for (int round = 0; round < 2000; ++round) {
    if (reference.empty() || gen() % 3 != 0) {
      const std::uint32_t value = f(gen);
      heap.push(PathNode{round, 0, 0, value});
      reference.push(value);
    } else {
      ASSERT_EQ(heap.pop().f, reference.top());
      reference.pop();
    }
    ASSERT_EQ(heap.size(), reference.size());
  }
}

TEST(HeuristicTest, OctileDistance) {
  struct Case {
    I32Pair cell, goal;
    std::uint32_t h;
  };
  const std::vector<Case> cases = {
      {{0, 0}, {0, 0}, 0},   {{0, 0}, {3, 3}, 42},  {{0, 0}, {3, 0}, 30},
      {{5, 1}, {0, 0}, 54},  {{-2, -2}, {1, 4}, 72},
      {{std::numeric_limits<std::int32_t>::min(), 0}, {std::numeric_limits<std::int32_t>::max(), 0},
       std::numeric_limits<std::uint32_t>::max()},
  };
  for (const Case& c : cases) EXPECT_EQ(heuristic(c.cell, c.goal), c.h) << c.cell.first << "," << c.cell.second;
}

TEST(FindPathTest, HandDrawnMaps) {
  const std::vector<std::string> open = {".....", ".....", ".....", ".....", "....."};
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    I32Pair start, goal;
    Cells path;
  };
  const std::vector<Case> cases = {
      {"diagonal line", open, {0, 0}, {3, 3}, {{1, 1}, {2, 2}, {3, 3}}},
      {"straight line", open, {0, 0}, {3, 0}, {{1, 0}, {2, 0}, {3, 0}}},
      {"start equals goal", open, {2, 2}, {2, 2}, {}},
      {"neighbour", open, {0, 0}, {1, 1}, {{1, 1}}},
      {"equal paths: the heap picks the straight first step", {"...", "...", "..."}, {0, 0}, {2, 1},
       {{1, 0}, {2, 1}}},
      {"goal is water", {"..~", "...", "..."}, {0, 0}, {2, 0}, {}},
      {"goal is marked blocked", {"..#", "...", "..."}, {0, 0}, {2, 0}, {}},
      {"start on water still leaves", {"~..", "...", "..."}, {0, 0}, {2, 0}, {{1, 0}, {2, 0}}},
      {"diagonal beside one blocker", {".#", ".."}, {0, 0}, {1, 1}, {{1, 1}}},
      {"diagonal between two blockers", {".#", "#."}, {0, 0}, {1, 1}, {}},
      {"diagonal between water and a blocker", {".~.", "#..", "..."}, {0, 0}, {1, 1}, {}},
      {"around a wall", {".#.", ".#.", "..."}, {0, 0}, {2, 0}, {{0, 1}, {1, 2}, {2, 1}, {2, 0}}},
      {"walled off", {"..~..", "..~..", "~~~..", "....."}, {0, 0}, {4, 0}, {}},
      {"goal left of the map", open, {0, 0}, {-1, 0}, {}},
      {"goal above the map", open, {0, 0}, {0, -1}, {}},
      {"goal right of the map", open, {0, 0}, {5, 0}, {}},
      {"goal below the map", open, {0, 0}, {0, 5}, {}},
      {"costly cell on the straight line", {"~~.~~", "..X..", "~~~~~"}, {0, 1}, {4, 1},
       {{1, 1}, {2, 0}, {3, 1}, {4, 1}}},
      {"costly cell with no way around", {"~~~~~", "..X..", "~~~~~"}, {0, 1}, {4, 1},
       {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
  };
  for (const Case& c : cases) {
    Cartographer cart;
    draw(cart, "a", c.rows);
    PathSearchStats stats;
    const CellPath path = find_path(c.start, c.goal, "a", cart, &stats);
    EXPECT_EQ(path, c.path) << c.what;
    if (!path.empty()) {
      EXPECT_GE(walk_cost(cart, "a", c.start, path), 0) << c.what;
    }
  }
}

TEST(FindPathTest, CostsOfTheKnownPaths) {
  Cartographer cart;
  draw(cart, "a", {".....", ".....", ".....", "....."});
  EXPECT_EQ(walk_cost(cart, "a", {0, 0}, find_path({0, 0}, {3, 3}, "a", cart)), 42);
  EXPECT_EQ(walk_cost(cart, "a", {0, 0}, find_path({0, 0}, {3, 0}, "a", cart)), 30);
}

TEST(FindPathTest, UnknownAreaHasNoPath) {
  Cartographer cart;
  draw(cart, "a", {"..."});
  EXPECT_TRUE(find_path({0, 0}, {2, 0}, "b", cart).empty());
}

TEST(FindPathTest, StartOutsideTheMapStepsIn) {
  Cartographer cart;
  draw(cart, "a", {"...", "..."});
  EXPECT_EQ(find_path({-1, 0}, {1, 0}, "a", cart), (Cells{{0, 0}, {1, 0}}));
  EXPECT_TRUE(find_path({std::numeric_limits<std::int32_t>::max(), 0}, {1, 0}, "a", cart).empty());
}

TEST(FindPathTest, HugeCostsSaturateInsteadOfWrapping) {
  // A cell whose cost would wrap around to almost nothing must stay the expensive choice.
  Cartographer cart;
  draw(cart, "a", {".....", ".....", "....."});
  cart.set_movement_cost("a", 2, 1, std::numeric_limits<std::uint32_t>::max() - 5);
  const CellPath path = find_path({0, 1}, {4, 1}, "a", cart);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(std::count(path.begin(), path.end(), I32Pair{2, 1}), 0);
  EXPECT_EQ(walk_cost(cart, "a", {0, 1}, path), 48);
}

// Cheapest cost by a plain Dijkstra over the same moves, for comparison.
std::int64_t dijkstra_cost(const Cartographer& c, const std::string& area, I32Pair start, I32Pair goal,
                           std::int32_t w, std::int32_t h) {
  if (start == goal || c.is_blocking(area, goal.first, goal.second)) return -1;
  std::vector<std::int64_t> best(static_cast<std::size_t>(w * h), std::numeric_limits<std::int64_t>::max());
  using Item = std::pair<std::int64_t, I32Pair>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
  best[static_cast<std::size_t>(start.second * w + start.first)] = 0;
  open.push({0, start});
  while (!open.empty()) {
    auto [d, at] = open.top();
    open.pop();
    if (d > best[static_cast<std::size_t>(at.second * w + at.first)]) continue;
    if (at == goal) return d;
    for (std::int32_t dy = -1; dy <= 1; ++dy) {
      for (std::int32_t dx = -1; dx <= 1; ++dx) {
        if (dx == 0 && dy == 0) continue;
        const I32Pair n{at.first + dx, at.second + dy};
        const std::int64_t step = walk_cost(c, area, at, {n});
        if (step < 0) continue;
        const auto i = static_cast<std::size_t>(n.second * w + n.first);
        if (d + step < best[i]) {
          best[i] = d + step;
          open.push({d + step, n});
        }
      }
    }
  }
  return -1;
}

TEST(FindPathTest, MatchesTheCheapestCostOnRandomMaps) {
  std::mt19937 gen(12345);
  constexpr std::int32_t kW = 12;
  constexpr std::int32_t kH = 9;
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> rows(kH, std::string(kW, '.'));
    for (auto& row : rows) {
      for (char& ch : row) {
        const unsigned r = gen() % 10;
        ch = r < 2 ? '~' : r < 3 ? '#' : r < 4 ? 'X' : '.';
      }
    }
    Cartographer cart;
    draw(cart, "a", rows);
    const I32Pair start{static_cast<std::int32_t>(gen() % kW), static_cast<std::int32_t>(gen() % kH)};
    const I32Pair goal{static_cast<std::int32_t>(gen() % kW), static_cast<std::int32_t>(gen() % kH)};
    const CellPath path = find_path(start, goal, "a", cart);
    const std::int64_t expected = dijkstra_cost(cart, "a", start, goal, kW, kH);
    if (expected < 0) {
      EXPECT_TRUE(path.empty()) << "round " << round;
    } else {
      ASSERT_FALSE(path.empty()) << "round " << round;
      EXPECT_EQ(path.back(), goal);
      EXPECT_EQ(walk_cost(cart, "a", start, path), expected) << "round " << round;
    }
  }
}

// ---- The search as it was first written, kept to compare against ----------------------------------

// A* over a fresh dense copy of the area's marks and costs (read from the map's tiles and the
// blocked set, not from the flat cells), with the same sift rules, moves and rules as find_path.
// Which of several equally cheap paths a search returns depends on the order of its pushes and
// pops, so any faster search must return exactly these paths.
CellPath reference_find_path(I32Pair start, I32Pair goal, std::string_view area, const Cartographer& cartographer,
                             PathSearchStats* stats) {
  constexpr std::uint32_t kCostMax = std::numeric_limits<std::uint32_t>::max();
  constexpr std::uint64_t kNoParent = std::numeric_limits<std::uint64_t>::max();
  constexpr std::uint64_t kParentIsStart = kNoParent - 1;
  struct Move {
    std::int32_t dx, dy;
    std::uint32_t cost;
  };
  const std::array<Move, 8> moves = {{{-1, -1, kDiagonalStepCost},
                                      {0, -1, kStraightStepCost},
                                      {1, -1, kDiagonalStepCost},
                                      {-1, 0, kStraightStepCost},
                                      {1, 0, kStraightStepCost},
                                      {-1, 1, kDiagonalStepCost},
                                      {0, 1, kStraightStepCost},
                                      {1, 1, kDiagonalStepCost}}};
  auto add = [](std::uint32_t a, std::uint32_t b) { return b > kCostMax - a ? kCostMax : a + b; };
  struct State {
    std::uint64_t parent = kNoParent;
    std::uint32_t g = kCostMax;
    std::uint32_t extra = 0;
    bool closed = false;
    bool marked = false;
  };

  if (start == goal) return {};
  const world::Carte* map = cartographer.get_map(area);
  if (map == nullptr) return {};
  if (cartographer.is_blocking(area, goal.first, goal.second)) return {};
  const std::size_t height = std::min<std::size_t>(map->height, map->grid.size());
  std::size_t longest = 0;
  for (std::size_t y = 0; y < height; ++y) longest = std::max(longest, map->grid[y].size());
  const std::size_t width = std::min<std::size_t>(map->width, longest);
  auto contains = [&](std::int64_t x, std::int64_t y) {
    return x >= 0 && y >= 0 && static_cast<std::uint64_t>(x) < width && static_cast<std::uint64_t>(y) < height;
  };
  auto at = [&](std::int64_t x, std::int64_t y) { return static_cast<std::uint64_t>(y) * width + static_cast<std::uint64_t>(x); };
  std::vector<State> state(width * height);
  if (const world::CellSet* blocked = cartographer.blocked_cells(area)) {
    for (std::uint64_t key : *blocked) {
      const auto [x, y] = world::unpack_cell(key);
      if (contains(x, y)) state[at(x, y)].marked = true;
    }
  }
  if (const world::CellMap<std::uint32_t>* costs = cartographer.movement_costs_in(area)) {
    for (const auto& [key, cost] : *costs) {
      const auto [x, y] = world::unpack_cell(key);
      if (contains(x, y)) state[at(x, y)].extra = cost;
    }
  }
  auto blocks = [&](std::int64_t x, std::int64_t y) {
    if (!contains(x, y) || state[at(x, y)].marked) return true;
    const auto& row = map->grid[static_cast<std::size_t>(y)];
    return static_cast<std::size_t>(x) >= row.size() || !walkable(row[static_cast<std::size_t>(x)]);
  };
  const bool start_indexed = contains(start.first, start.second);
  if (start_indexed) state[at(start.first, start.second)].g = 0;

  PlainHeap open;
  open.push(PathNode{start.first, start.second, 0, heuristic(start, goal)});
  std::uint64_t expanded = 0;
  CellPath path;
  while (!open.empty()) {
    const PathNode node = open.pop();
    const bool at_start = node.x == start.first && node.y == start.second;
    if (node.x == goal.first && node.y == goal.second) {
      path.push_back(goal);
      for (std::uint64_t p = state[at(goal.first, goal.second)].parent; p != kNoParent && p != kParentIsStart;
           p = state[p].parent) {
        path.push_back({static_cast<std::int32_t>(p % width), static_cast<std::int32_t>(p / width)});
      }
      std::reverse(path.begin(), path.end());
      break;
    }
    std::uint64_t here = kParentIsStart;
    if (!at_start || start_indexed) {
      const std::uint64_t i = at(node.x, node.y);
      if (state[i].closed) continue;
      state[i].closed = true;
      if (!at_start) here = i;
    }
    ++expanded;
    for (const Move& move : moves) {
      const std::int64_t nx = std::int64_t{node.x} + move.dx;
      const std::int64_t ny = std::int64_t{node.y} + move.dy;
      if (blocks(nx, ny)) continue;
      const std::uint64_t n = at(nx, ny);
      if (state[n].closed) continue;
      if (move.dx != 0 && move.dy != 0 && blocks(nx, node.y) && blocks(node.x, ny)) continue;
      const auto cx = static_cast<std::int32_t>(nx);
      const auto cy = static_cast<std::int32_t>(ny);
      const std::uint32_t g = add(add(node.g, move.cost), state[n].extra);
      if (!(g < state[n].g)) continue;
      state[n].parent = here;
      state[n].g = g;
      open.push(PathNode{cx, cy, g, add(g, heuristic({cx, cy}, goal))});
    }
  }
  if (stats != nullptr) stats->nodes_expanded += expanded;
  return path;
}

// A random map of `w` x `h` cells: water, marked cells, costly cells (now and then one whose cost
// makes the sums saturate) and grass.
void random_terrain(Cartographer& cart, const std::string& area, std::mt19937& gen, std::int32_t w, std::int32_t h) {
  cart.create_map(area, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      const unsigned r = gen() % 20;
      if (r < 3) cart.set_tile(area, x, y, TileKind::Water);
      if (r == 3 || r == 4) cart.set_blocking(area, x, y, true);
      if (r == 5 || r == 6) cart.set_movement_cost(area, x, y, 1 + gen() % 30);
      if (r == 7 && gen() % 8 == 0) cart.set_movement_cost(area, x, y, std::numeric_limits<std::uint32_t>::max() - gen() % 64);
    }
  }
}

// A start and goal inside the map, now and then one cell outside it.
I32Pair random_cell(std::mt19937& gen, std::int32_t w, std::int32_t h) {
  return {static_cast<std::int32_t>(gen() % static_cast<unsigned>(w + 2)) - 1,
          static_cast<std::int32_t>(gen() % static_cast<unsigned>(h + 2)) - 1};
}

TEST(FindPathTest, SamePathsAndExpansionsAsTheFirstSearch) {
  // Maps of changing sizes one after another on one thread: the state a search keeps for the next
  // must never leak into it. After each comparison some cells change through the Cartographer, so
  // its flat copy of marks and costs must follow.
  std::mt19937 gen(20261213);
  for (int round = 0; round < 1500; ++round) {
    const auto w = static_cast<std::int32_t>(3 + gen() % 14);
    const auto h = static_cast<std::int32_t>(3 + gen() % 11);
    Cartographer cart;
    if (round % 3 == 0) cart.set_blocking("a", 1, 1, true);  // marked before the map exists
    random_terrain(cart, "a", gen, w, h);
    for (int change = 0; change < 3; ++change) {
      for (int search = 0; search < 4; ++search) {
        const I32Pair start = random_cell(gen, w, h);
        const I32Pair goal = random_cell(gen, w, h);
        PathSearchStats fast;
        PathSearchStats reference;
        ASSERT_EQ(find_path(start, goal, "a", cart, &fast), reference_find_path(start, goal, "a", cart, &reference))
            << "round " << round << " change " << change << " from " << start.first << "," << start.second << " to "
            << goal.first << "," << goal.second;
        ASSERT_EQ(fast.nodes_expanded, reference.nodes_expanded) << "round " << round;
      }
      const I32Pair cell = random_cell(gen, w, h);
      switch (gen() % 4) {
        case 0: cart.set_blocking("a", cell.first, cell.second, gen() % 2 == 0); break;
        case 1: cart.set_movement_cost("a", cell.first, cell.second, gen() % 50); break;
        case 2: cart.clear_movement_cost("a", cell.first, cell.second); break;
        default: random_terrain(cart, "a", gen, w, h); break;  // the map made again over its marks
      }
    }
  }
}

TEST(PathRuledOutTest, AgreesWithTheSearchOnRandomMaps) {
  // Two worlds with an area of the same id, asked in turn on one thread, changed between questions
  // through the Cartographer and straight through the maps' grids (rows cut short included). With
  // small costs only, "ruled out" must be exactly "the search finds nothing" wherever the search
  // has a goal in the map other than its start; with costs that saturate, it must never rule out a
  // path the search finds.
  std::mt19937 gen(4242);
  std::size_t ruled_out = 0;
  std::size_t found = 0;
  for (int round = 0; round < 400; ++round) {
    const auto w = static_cast<std::int32_t>(3 + gen() % 14);
    const auto h = static_cast<std::int32_t>(3 + gen() % 11);
    const bool saturating = round % 4 == 0;
    std::array<Cartographer, 2> carts;
    for (Cartographer& cart : carts) {
      cart.create_map("a", static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
      for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
          const unsigned r = gen() % 10;
          if (r < 2) cart.set_tile("a", x, y, TileKind::Water);
          if (r == 2) cart.set_blocking("a", x, y, true);
          if (r == 3) cart.set_movement_cost("a", x, y, 1 + gen() % 30);
          if (r == 4 && saturating) {
            cart.set_movement_cost("a", x, y, std::numeric_limits<std::uint32_t>::max() - gen() % 64);
          }
        }
      }
    }
    for (int change = 0; change < 6; ++change) {
      for (int question = 0; question < 6; ++question) {
        Cartographer& cart = carts[static_cast<std::size_t>(question % 2)];
        const I32Pair start = random_cell(gen, w, h);
        const I32Pair goal = random_cell(gen, w, h);
        const bool none = find_path(start, goal, "a", cart).empty();
        const bool ruled = path_ruled_out(start, goal, "a", cart);
        const bool goal_inside = goal.first >= 0 && goal.second >= 0 && goal.first < w && goal.second < h;
        SCOPED_TRACE("round " + std::to_string(round) + " change " + std::to_string(change) + " from " +
                     std::to_string(start.first) + "," + std::to_string(start.second) + " to " +
                     std::to_string(goal.first) + "," + std::to_string(goal.second));
        if (ruled) {
          ASSERT_TRUE(none);
        }
        if (!saturating && start != goal && goal_inside) {
          ASSERT_EQ(ruled, none);
        }
        // The groups read one cell at a time answer the same for every goal a walk could end on.
        if (!cart.is_blocking("a", goal.first, goal.second)) {
          ASSERT_EQ(ruled, !start_groups_of(start, "a", cart).contains(cell_group_of(goal, "a", cart)));
        }
        ruled_out += ruled ? 1 : 0;
        found += none ? 0 : 1;
      }
      Cartographer& cart = carts[gen() % 2];
      const world::Carte& map = *cart.get_map("a");
      const I32Pair cell = random_cell(gen, w, h);
      const bool inside = cell.first >= 0 && cell.second >= 0 && cell.first < w && cell.second < h;
      const auto x = static_cast<std::size_t>(cell.first);
      const auto y = static_cast<std::size_t>(cell.second);
      switch (gen() % 4) {
        case 0: cart.set_blocking("a", cell.first, cell.second, gen() % 2 == 0); break;
        case 1:
          if (inside && x < map.grid[y].size()) {
            cart.set_tile("a", cell.first, cell.second, gen() % 2 == 0 ? TileKind::Water : TileKind::Grass);
          }
          break;
        case 2:
          if (inside) {
            std::vector<std::vector<TileKind>> grid = map.grid;
            grid[y].resize(x);  // the row ends before the map's width
            cart.set_tiles("a", std::move(grid));
          }
          break;
        default: cart.clear_movement_cost("a", cell.first, cell.second); break;
      }
    }
  }
  // Both answers came up often enough for the comparison to mean something.
  EXPECT_GT(ruled_out, 2000U);
  EXPECT_GT(found, 2000U);
}

TEST(PathRuledOutTest, StartsThatBlockOrLieOutsideReachTheGroupsTheyStepTo) {
  // Water '~' splits the map; a start on water or just outside the map reaches what it can step
  // to, and nothing else; a corner between two blocking cells joins nothing.
  Cartographer cart;
  draw(cart, "a", {"..~..",
                   "..~..",
                   "~~~#.",
                   "...#."});
  struct Case {
    I32Pair start;
    I32Pair goal;
    bool ruled_out;
  };
  const std::vector<Case> cases = {
      {{0, 0}, {1, 1}, false}, {{0, 0}, {4, 0}, true},   {{0, 0}, {0, 3}, true},  {{2, 0}, {1, 0}, false},
      {{2, 0}, {3, 0}, false}, {{2, 2}, {1, 3}, false},  {{2, 2}, {4, 0}, true},  {{-1, 3}, {2, 3}, false},
      {{-1, 3}, {0, 0}, true}, {{5, 0}, {4, 3}, false},  {{5, 0}, {0, 0}, true},  {{0, 0}, {2, 0}, true},
      {{4, 3}, {4, 0}, false}, {{3, 3}, {2, 3}, false},  {{3, 3}, {4, 3}, false}, {{9, 9}, {0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start.first) + "," + std::to_string(c.start.second) + " to " +
                 std::to_string(c.goal.first) + "," + std::to_string(c.goal.second));
    EXPECT_EQ(path_ruled_out(c.start, c.goal, "a", cart), c.ruled_out);
    EXPECT_EQ(find_path(c.start, c.goal, "a", cart).empty(), c.ruled_out);
    if (!cart.is_blocking("a", c.goal.first, c.goal.second)) {
      EXPECT_EQ(start_groups_of(c.start, "a", cart).contains(cell_group_of(c.goal, "a", cart)), !c.ruled_out);
    }
  }
  EXPECT_EQ(cell_group_of({2, 0}, "a", cart), kNoCellGroup) << "water has no group";
  EXPECT_EQ(start_groups_of({9, 9}, "a", cart).count, 0U) << "a start that can step nowhere reaches no group";
  // An area whose cells are not grouped rules nothing out.
  EXPECT_EQ(cell_group_of({1, 1}, "nowhere", cart), kAnyCellGroup);
  EXPECT_TRUE(start_groups_of({0, 0}, "nowhere", cart).contains(kAnyCellGroup));
}

// No walk ends on a cell off the map: every such goal is ruled out, next to an open edge and far
// beyond it.
TEST(PathRuledOutTest, GoalsOffTheMapAreRuledOut) {
  constexpr std::int32_t kFar = std::numeric_limits<std::int32_t>::max();
  Cartographer cart;
  cart.create_map("a", 5, 4);
  const std::vector<I32Pair> goals = {{-1, 0}, {5, 0}, {0, 4}, {2, -1}, {5, 4}, {kFar, kFar}, {-kFar, 2}};
  for (const I32Pair& goal : goals) {
    SCOPED_TRACE(std::to_string(goal.first) + "," + std::to_string(goal.second));
    EXPECT_TRUE(path_ruled_out({0, 0}, goal, "a", cart));
    EXPECT_TRUE(WalkReach({0, 0}, "a", cart).ruled_out(goal));
    EXPECT_TRUE(find_path({0, 0}, goal, "a", cart).empty());
  }
  // The cells on the edges are walked to as ever; nothing is ruled out in an area without a map.
  EXPECT_FALSE(path_ruled_out({0, 0}, {4, 3}, "a", cart));
  EXPECT_FALSE(path_ruled_out({0, 0}, {-1, 0}, "nowhere", cart));
}

TEST(FootprintAccessTest, TheSideMostOfTheRingSharesIsChosenOverAPocketBesideTheFootprint) {
  // The 2 x 1 footprint at (3,2) blocks its cells. The first cell of its ring, (2,1), is a pocket
  // walled in on every other side; the rest of the ring is one open side.
  Cartographer cart;
  draw(cart, "a", {".###....",
                   ".#.#....",
                   ".####...",
                   "........"});
  EXPECT_EQ(footprint_access_cell({3, 2}, {2, 1}, "a", cart), (I32Pair{4, 1}));
  EXPECT_EQ(footprint_access_cell({0, 0}, {0, 0}, "a", cart), (I32Pair{0, 1}))
      << "a size of 0 counts as 1, and the ring off the map is passed over";
  // A footprint walled in all round, and an area without a map.
  Cartographer shut;
  draw(shut, "a", {"###",
                   "#.#",
                   "###"});
  EXPECT_EQ(footprint_access_cell({1, 1}, {1, 1}, "a", shut), std::nullopt);
  EXPECT_EQ(footprint_access_cell({0, 0}, {1, 1}, "nowhere", cart), std::nullopt);
}

TEST(PathRuledOutTest, EveryWayAMapChangesIsAnsweredOnTheNextQuestion) {
  // A water wall with one gap at (2, 1) joins the two halves. The question from (0, 0) is asked
  // before each change (so the groups are worked out) and again right after it.
  struct Case {
    std::string change;
    std::function<void(Cartographer&)> apply;
    I32Pair goal;
    bool before;  // ruled out before the change
    bool after;
  };
  const auto tiles = [](TileKind gap) {
    std::vector<std::vector<TileKind>> grid(3, std::vector<TileKind>(5, TileKind::Grass));
    for (auto& row : grid) row[2] = TileKind::Water;
    grid[1][2] = gap;
    return grid;
  };
  const I32Pair across{4, 0};
  const std::vector<Case> cases = {
      {"gap turned to water", [](Cartographer& c) { c.set_tile("a", 2, 1, TileKind::Water); }, across, false, true},
      {"wall cell turned to sand", [](Cartographer& c) { c.set_tile("a", 2, 0, TileKind::Sand); }, {2, 0}, true,
       false},
      {"gap marked", [](Cartographer& c) { c.set_blocking("a", 2, 1, true); }, across, false, true},
      {"tiles replaced, gap shut", [&](Cartographer& c) { c.set_tiles("a", tiles(TileKind::Water)); }, across, false,
       true},
      {"row cut before the gap",
       [&](Cartographer& c) {
         std::vector<std::vector<TileKind>> grid = tiles(TileKind::Grass);
         grid[1].resize(2);
         c.set_tiles("a", std::move(grid));
       },
       across, false, true},
      {"map made again, all grass", [](Cartographer& c) { c.create_map("a", 5, 3); }, {2, 2}, true, false},
      {"world loaded, gap shut",
       [&](Cartographer& c) {
         world::Carte map;
         map.id = "a";
         map.width = 5;
         map.height = 3;
         map.grid = tiles(TileKind::Water);
         c.load_from_snapshot({map}, {});
       },
       across, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    Cartographer cart;
    draw(cart, "a", {"..~..",
                     ".....",
                     "..~.."});
    ASSERT_EQ(path_ruled_out({0, 0}, c.goal, "a", cart), c.before);
    c.apply(cart);
    EXPECT_EQ(path_ruled_out({0, 0}, c.goal, "a", cart), c.after);
    EXPECT_EQ(find_path({0, 0}, c.goal, "a", cart).empty(), c.after);
  }
}

TEST(FindPathTest, EveryWayAMapChangesIsSeenByTheNextSearch) {
  // Each case searches once (so everything a search reads is in use), changes the map through the
  // Cartographer, and searches again: the path must be the one worked out afresh from the tiles
  // and marks. The corner cases change a cell beside a corner step, which alters the moves out of
  // its neighbours, not the moves into the changed cell.
  struct Case {
    std::string change;
    std::vector<std::string> rows;
    I32Pair start;
    I32Pair goal;
    std::function<void(Cartographer&)> apply;
    bool found_after;
  };
  const std::vector<std::string> wall = {"..~..",
                                         ".....",
                                         "..~.."};
  const auto shut_tiles = [] {
    std::vector<std::vector<TileKind>> grid(3, std::vector<TileKind>(5, TileKind::Grass));
    for (auto& row : grid) row[2] = TileKind::Water;
    return grid;
  };
  const std::vector<Case> cases = {
      {"gap turned to water", wall, {0, 1}, {4, 1}, [](Cartographer& c) { c.set_tile("a", 2, 1, TileKind::Water); },
       false},
      {"wall cell turned to sand", wall, {0, 0}, {4, 0}, [](Cartographer& c) { c.set_tile("a", 2, 0, TileKind::Sand); },
       true},
      {"gap marked", wall, {0, 1}, {4, 1}, [](Cartographer& c) { c.set_blocking("a", 2, 1, true); }, false},
      {"gap marked and unmarked", wall, {0, 1}, {4, 1},
       [](Cartographer& c) {
         c.set_blocking("a", 2, 1, true);
         c.set_blocking("a", 2, 1, false);
       },
       true},
      {"tiles replaced, gap shut", wall, {0, 1}, {4, 1}, [&](Cartographer& c) { c.set_tiles("a", shut_tiles()); },
       false},
      {"row cut before the gap", wall, {0, 1}, {4, 1},
       [](Cartographer& c) {
         std::vector<std::vector<TileKind>> grid = c.get_map("a")->grid;
         grid[1].resize(2);
         c.set_tiles("a", std::move(grid));
       },
       false},
      {"map made again, all grass", {"..~..", "..~..", "..~.."}, {0, 1}, {4, 1},
       [](Cartographer& c) { c.create_map("a", 5, 3); }, true},
      {"world loaded, gap shut", wall, {0, 1}, {4, 1},
       [&](Cartographer& c) {
         world::Carte map;
         map.id = "a";
         map.width = 5;
         map.height = 3;
         map.grid = shut_tiles();
         c.load_from_snapshot({map}, {});
       },
       false},
      {"second cell beside a corner step marked", {"..", ".."}, {0, 0}, {1, 1},
       [](Cartographer& c) {
         c.set_blocking("a", 1, 0, true);
         c.set_blocking("a", 0, 1, true);
       },
       false},
      {"second cell beside a corner step turned to water", {".#", ".."}, {0, 0}, {1, 1},
       [](Cartographer& c) { c.set_tile("a", 0, 1, TileKind::Water); }, false},
      {"cell beside a shut corner step unmarked", {".#", "#."}, {0, 0}, {1, 1},
       [](Cartographer& c) { c.set_blocking("a", 0, 1, false); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    Cartographer cart;
    draw(cart, "a", c.rows);
    EXPECT_EQ(find_path(c.start, c.goal, "a", cart), reference_find_path(c.start, c.goal, "a", cart, nullptr));
    c.apply(cart);
    PathSearchStats fast;
    PathSearchStats reference;
    const CellPath path = find_path(c.start, c.goal, "a", cart, &fast);
    EXPECT_EQ(path, reference_find_path(c.start, c.goal, "a", cart, &reference));
    EXPECT_EQ(fast.nodes_expanded, reference.nodes_expanded);
    EXPECT_EQ(!path.empty(), c.found_after);
  }
}

TEST(FindPathTest, MarksAndCostsFollowTheMapsThroughChanges) {
  Cartographer cart;
  cart.set_blocking("a", 1, 0, true);
  cart.set_movement_cost("a", 1, 1, kHighCost);
  cart.create_map("a", 3, 2);  // the mark and the cost set before the map count
  EXPECT_EQ(find_path({0, 0}, {2, 0}, "a", cart), (Cells{{1, 1}, {2, 0}}));
  EXPECT_EQ(walk_cost(cart, "a", {0, 0}, find_path({0, 0}, {2, 0}, "a", cart)), 14 + kHighCost + 14);

  cart.clear_movement_cost("a", 1, 1);
  cart.set_blocking("a", 1, 0, false);
  EXPECT_EQ(find_path({0, 0}, {2, 0}, "a", cart), (Cells{{1, 0}, {2, 0}}));

  world::Carte replaced;
  replaced.id = "a";
  replaced.width = 3;
  replaced.height = 1;
  replaced.grid = {{TileKind::Grass, TileKind::Grass, TileKind::Grass}};
  cart.set_blocking("a", 1, 0, true);
  cart.load_from_snapshot({replaced}, {});  // a loaded world has no marks
  EXPECT_EQ(find_path({0, 0}, {2, 0}, "a", cart), (Cells{{1, 0}, {2, 0}}));
}

TEST(FindPathTest, SearchesOnSeveralThreadsAtOnce) {
  Cartographer cart;
  std::mt19937 gen(99);
  random_terrain(cart, "a", gen, 40, 30);
  std::vector<std::pair<I32Pair, I32Pair>> pairs;
  std::vector<CellPath> expected;
  for (int i = 0; i < 200; ++i) {
    pairs.push_back({random_cell(gen, 40, 30), random_cell(gen, 40, 30)});
    expected.push_back(reference_find_path(pairs.back().first, pairs.back().second, "a", cart, nullptr));
  }
  std::array<std::vector<CellPath>, 3> found;
  std::vector<std::thread> threads;
  for (auto& out : found) {
    threads.emplace_back([&cart, &pairs, &out] {
      for (int pass = 0; pass < 5; ++pass) {
        out.clear();
        for (const auto& [start, goal] : pairs) out.push_back(find_path(start, goal, "a", cart));
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (const auto& out : found) EXPECT_EQ(out, expected);
}

// A thread that sets its search state up at its start registers nothing more with the C library
// when it then searches (such a registration allocates, and the C library ends the process when
// that fails under a memory limit); an unprepared thread registers at its first search, so the
// count does see a registration.
TEST(FindPathTest, AThreadPreparedForSearchesRegistersNothingWhenItSearches) {
  Cartographer cart;
  draw(cart, "a", {"....", "....", "...."});
  const auto registrations_of_a_search = [&cart](bool prepared) {
    std::size_t on_prepare = 0;
    std::size_t on_search = 0;
    std::thread([&] {
      const std::size_t start = testing_support::thread_exit_registrations();
      if (prepared) prepare_thread_for_path_searches();
      const std::size_t after_prepare = testing_support::thread_exit_registrations();
      EXPECT_FALSE(find_path({0, 0}, {3, 2}, "a", cart).empty());
      on_prepare = after_prepare - start;
      on_search = testing_support::thread_exit_registrations() - after_prepare;
    }).join();
    return std::pair{on_prepare, on_search};
  };
  const auto [unprepared_prepare, unprepared_search] = registrations_of_a_search(false);
  EXPECT_EQ(unprepared_prepare, 0u);
  EXPECT_GE(unprepared_search, 1u);
  const auto [prepared_prepare, prepared_search] = registrations_of_a_search(true);
  EXPECT_GE(prepared_prepare, 1u);
  EXPECT_EQ(prepared_search, 0u);
}

// ---- Across areas ---------------------------------------------------------------------------------

Cartographer two_areas() {
  Cartographer cart;
  const std::vector<std::string> open(8, std::string(8, '.'));
  draw(cart, "A", open);
  draw(cart, "B", open);
  cart.add_portal("A", {5, 5}, "B", {2, 2});
  return cart;
}

TEST(MultiAreaPathTest, Routes) {
  struct Case {
    const char* what;
    std::string start_area;
    I32Pair start;
    std::string goal_area;
    I32Pair goal;
    std::vector<AreaStep> legs;
  };
  const std::vector<Case> cases = {
      {"through the portal", "A", {0, 0}, "B", {4, 2},
       {{"A", {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}}, {"B", {{3, 2}, {4, 2}}}}},
      {"against the edge's orientation", "B", {4, 2}, "A", {5, 3}, {{"B", {{3, 2}, {2, 2}}}, {"A", {{5, 4}, {5, 3}}}}},
      {"standing on the departure cell", "A", {5, 5}, "B", {4, 2}, {{"B", {{3, 2}, {4, 2}}}}},
      {"goal is the arrival cell", "A", {3, 5}, "B", {2, 2}, {{"A", {{4, 5}, {5, 5}}}}},
      {"one area", "A", {0, 0}, "A", {2, 0}, {{"A", {{1, 0}, {2, 0}}}}},
      {"one area, no path", "A", {0, 0}, "A", {0, 0}, {}},
      {"no route", "A", {0, 0}, "C", {1, 1}, {}},
  };
  const Cartographer cart = two_areas();
  for (const Case& c : cases) {
    EXPECT_EQ(find_multi_area_path(c.start_area, c.start, c.goal_area, c.goal, cart), c.legs) << c.what;
  }
}

TEST(MultiAreaPathTest, BlockedPortalOrUnreachableCellsFail) {
  Cartographer cart = two_areas();
  cart.set_blocking("A", 5, 5, true);
  EXPECT_TRUE(find_multi_area_path("A", {0, 0}, "B", {4, 2}, cart).empty());

  Cartographer walled = two_areas();
  for (std::int32_t x = 0; x < 8; ++x) walled.set_blocking("B", x, 4, true);
  EXPECT_TRUE(find_multi_area_path("A", {0, 0}, "B", {4, 6}, walled).empty());
}

// A goal that the route with the fewest crossings cannot end on (a crossing steps off that route's
// arrival cell, or a wall parts the goal from it) is walked to through another portal into its
// area, entered from the start's area or from a third one: the walk's legs run through the areas
// in order, each leg a chain of single steps ending on the next portal's departure cell, each
// crossing landing next to that portal's arrival cell, and the last leg ends on the goal.
TEST(MultiAreaPathTest, AGoalTheRouteWithFewestCrossingsCannotEndOnIsWalkedToThroughAnotherPortal) {
  struct Crossing {
    std::string from;
    I32Pair departure;
    std::string to;
    I32Pair arrival;
  };
  struct Case {
    const char* what;
    I32Pair goal;
    std::int32_t wall_column;  // a column of area B walled from top to bottom; -1: none
    std::vector<Crossing> taken;
  };
  const std::vector<Case> cases = {
      {"the goal is the first route's arrival cell", {2, 2}, -1, {{"A", {1, 1}, "B", {6, 6}}}},
      {"a wall parts the goal from the first route's arrival cell", {6, 1}, 4, {{"A", {1, 1}, "B", {6, 6}}}},
      {"through a third area", {2, 2}, -1, {{"A", {1, 7}, "C", {1, 1}}, {"C", {3, 3}, "B", {6, 6}}}},
  };
  const std::vector<std::string> open(8, std::string(8, '.'));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cartographer cart;
    for (const char* area : {"A", "B", "C"}) draw(cart, area, open);
    if (c.wall_column >= 0) {
      for (std::int32_t y = 0; y < 8; ++y) cart.set_blocking("B", c.wall_column, y, true);
    }
    cart.add_portal("A", {5, 5}, "B", {2, 2});  // the route with the fewest crossings
    for (const Crossing& crossing : c.taken) cart.add_portal(crossing.from, crossing.departure, crossing.to, crossing.arrival);
    const I32Pair start{3, 5};

    const std::vector<AreaStep> legs = find_multi_area_path("A", start, "B", c.goal, cart);
    EXPECT_EQ(legs.size(), c.taken.size() + 1);
    if (legs.size() != c.taken.size() + 1) continue;
    const auto next_to = [](I32Pair a, I32Pair b) {
      return std::abs(a.first - b.first) <= 1 && std::abs(a.second - b.second) <= 1 && a != b;
    };
    I32Pair here = start;
    for (std::size_t i = 0; i < legs.size(); ++i) {
      EXPECT_EQ(legs[i].area, i < c.taken.size() ? c.taken[i].from : std::string("B"));
      EXPECT_FALSE(legs[i].steps.empty());
      for (const I32Pair& step : legs[i].steps) {
        EXPECT_TRUE(next_to(here, step)) << "a single step from (" << here.first << "," << here.second << ")";
        here = step;
      }
      if (i < c.taken.size()) {
        EXPECT_EQ(here, c.taken[i].departure) << "the leg ends on the portal's departure cell";
        here = c.taken[i].arrival;  // the next leg steps off the arrival cell
      }
    }
    EXPECT_EQ(here, c.goal);
  }
}

TEST(PortalRouteTest, FewestCrossingsFirstFoundInEdgeOrder) {
  Cartographer cart;
  cart.add_portal("A", {1, 1}, "B", {2, 2});
  cart.add_portal("C", {3, 3}, "B", {4, 4});
  cart.add_portal("A", {5, 5}, "C", {6, 6});
  cart.add_portal("C", {7, 7}, "A", {8, 8});
  using Edges = std::vector<world::PortalEdge>;
  EXPECT_EQ(find_portal_route("A", "C", cart), (Edges{{"A", {5, 5}, "C", {6, 6}}}));
  EXPECT_EQ(find_portal_route("B", "A", cart), (Edges{{"B", {2, 2}, "A", {1, 1}}}));
  cart.remove_portal_link("A", {5, 5}, "C", {6, 6});
  cart.remove_portal_link("A", {8, 8}, "C", {7, 7});
  EXPECT_EQ(find_portal_route("A", "C", cart), (Edges{{"A", {1, 1}, "B", {2, 2}}, {"B", {4, 4}, "C", {3, 3}}}));
  EXPECT_EQ(find_portal_route("A", "D", cart), std::nullopt);
}

}  // namespace pathfinding_test
}  // namespace ormela::world
