#include "world/cell_groups.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "world/pathfinding.hpp"

namespace ormela::world {
namespace cell_groups_test {

// Draws a map from rows of text: '.' grass, '~' water, '#' a cell marked blocked.
void draw(Cartographer& c, const std::vector<std::string>& rows) {
  const auto h = static_cast<std::uint32_t>(rows.size());
  const auto w = static_cast<std::uint32_t>(rows.empty() ? 0 : rows[0].size());
  c.create_map("a", w, h);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const auto cx = static_cast<std::int32_t>(x);
      const auto cy = static_cast<std::int32_t>(y);
      if (rows[y][x] == '~') c.set_tile("a", cx, cy, TileKind::Water);
      if (rows[y][x] == '#') c.set_blocking("a", cx, cy, true);
    }
  }
}

// Whether the area's groups are current, so the next question works nothing out again.
bool groups_current(const Cartographer& c) {
  const AreaCells& cells = *c.area_cells("a");
  return cells.groups.version == cells.map_version;
}

// A Cartographer holding the same tiles and marks as `kept`, whose groups were never worked out.
Cartographer fresh_copy(const Cartographer& kept) {
  const Carte& map = *kept.get_map("a");
  Cartographer fresh;
  fresh.create_map("a", map.width, map.height);
  fresh.set_tiles("a", map.grid);
  if (const CellSet* marks = kept.blocked_cells("a")) {
    for (const std::uint64_t key : *marks) {
      const auto [x, y] = unpack_cell(key);
      fresh.set_blocking("a", x, y, true);
    }
  }
  return fresh;
}

// How many groups the map's walkable cells make, counted afresh.
std::size_t group_count(const Cartographer& c) {
  const Cartographer fresh = fresh_copy(c);
  (void)path_ruled_out({0, 0}, {0, 0}, "a", fresh);  // works the groups out
  const std::vector<std::uint32_t>& group = fresh.area_cells("a")->groups.group;
  std::vector<std::uint32_t> numbers;
  for (const std::uint32_t g : group) {
    if (g != kNoCellGroup) numbers.push_back(g);
  }
  std::sort(numbers.begin(), numbers.end());
  return static_cast<std::size_t>(std::unique(numbers.begin(), numbers.end()) - numbers.begin());
}

// Every path question from every cell of the map and the ring around it, and footprint questions
// of random sizes, answered alike by `kept` and by a fresh copy; the first difference is reported.
::testing::AssertionResult same_answers(const Cartographer& kept, std::mt19937& gen) {
  const Cartographer fresh = fresh_copy(kept);
  const Carte& map = *kept.get_map("a");
  const auto w = static_cast<std::int32_t>(map.width);
  const auto h = static_cast<std::int32_t>(map.height);
  for (std::int32_t sy = -1; sy <= h; ++sy) {
    for (std::int32_t sx = -1; sx <= w; ++sx) {
      const I32Pair start{sx, sy};
      for (std::int32_t gy = 0; gy < h; ++gy) {
        for (std::int32_t gx = 0; gx < w; ++gx) {
          const I32Pair goal{gx, gy};
          if (path_ruled_out(start, goal, "a", kept) != path_ruled_out(start, goal, "a", fresh)) {
            return ::testing::AssertionFailure() << "path from " << sx << "," << sy << " to " << gx << "," << gy;
          }
        }
      }
      const I32Pair origin{static_cast<std::int32_t>(gen() % static_cast<unsigned>(w)),
                           static_cast<std::int32_t>(gen() % static_cast<unsigned>(h))};
      const U32Pair size{gen() % 3, gen() % 3};
      if (footprint_ruled_out(start, origin, size, "a", kept) != footprint_ruled_out(start, origin, size, "a", fresh)) {
        return ::testing::AssertionFailure() << "footprint at " << origin.first << "," << origin.second << " from "
                                             << sx << "," << sy;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(CellGroupsTest, GroupsKeptThroughCellChangesAnswerAsAFreshRebuild) {
  // Random maps, then random single-cell changes (marks set and cleared, tiles turned to water, sand
  // or grass, some outside the map), with questions after one to three changes: every change keeps
  // the groups current, and every answer is the one groups worked out afresh give. Dense maps
  // split and join groups often.
  std::mt19937 gen(5303);
  std::size_t splits = 0;
  std::size_t joins = 0;
  for (int round = 0; round < 24; ++round) {
    const auto w = static_cast<std::int32_t>(4 + gen() % 9);
    const auto h = static_cast<std::int32_t>(3 + gen() % 8);
    const unsigned density = 2 + gen() % 4;  // tenths of the cells that block at first
    Cartographer cart;
    cart.create_map("a", static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
    for (std::int32_t y = 0; y < h; ++y) {
      for (std::int32_t x = 0; x < w; ++x) {
        if (gen() % 10 >= density) continue;
        if (gen() % 2 == 0) {
          cart.set_tile("a", x, y, TileKind::Water);
        } else {
          cart.set_blocking("a", x, y, true);
        }
      }
    }
    ASSERT_TRUE(same_answers(cart, gen)) << "round " << round << " before any change";
    std::size_t groups = group_count(cart);
    for (int step = 0; step < 30; ++step) {
      const int changes = 1 + static_cast<int>(gen() % 3);
      for (int change = 0; change < changes; ++change) {
        const auto x = static_cast<std::int32_t>(gen() % static_cast<unsigned>(w + 2)) - 1;
        const auto y = static_cast<std::int32_t>(gen() % static_cast<unsigned>(h + 2)) - 1;
        switch (gen() % 4) {
          case 0: cart.set_blocking("a", x, y, true); break;
          case 1: cart.set_blocking("a", x, y, false); break;
          case 2: cart.set_tile("a", x, y, TileKind::Water); break;
          default: cart.set_tile("a", x, y, gen() % 2 == 0 ? TileKind::Grass : TileKind::Sand); break;
        }
        ASSERT_TRUE(groups_current(cart)) << "round " << round << " step " << step;
      }
      ASSERT_TRUE(same_answers(cart, gen)) << "round " << round << " step " << step;
      const std::size_t now = group_count(cart);
      splits += now > groups ? 1 : 0;
      joins += now < groups ? 1 : 0;
      groups = now;
    }
  }
  // Groups came apart and together often enough for the comparison to mean something.
  EXPECT_GT(splits, 40U);
  EXPECT_GT(joins, 40U);
}

TEST(CellGroupsTest, OneChangeKeepsTheGroupsCurrentAndAnswersAcrossIt) {
  // One change to a map whose groups were just worked out: the groups stay current (the next
  // question works nothing out again), and a question across the change is answered as it now is.
  struct Case {
    std::string change;
    std::vector<std::string> rows;
    I32Pair cell;
    bool block;  // mark the cell, or clear its mark
    I32Pair start;
    I32Pair goal;
    bool ruled_out;
  };
  const std::vector<Case> cases = {
      {"a tree in open ground", {".....", ".....", "....."}, {2, 1}, true, {0, 1}, {4, 1}, false},
      {"a tree beside a wall", {"..~..", ".....", "....."}, {2, 1}, true, {0, 0}, {4, 0}, false},
      {"a wall's end closed, the way round it long", {"...........", ".~~~~~~~~~.", "..........."}, {0, 1}, true,
       {0, 0}, {0, 2}, false},
      {"the one gap in a wall closed", {"..~..", ".....", "..~.."}, {2, 1}, true, {0, 0}, {4, 0}, true},
      {"three parts made at once", {"~.~..", ".....", "~.~.."}, {1, 1}, true, {1, 0}, {0, 1}, true},
      {"three parts made at once, the last two apart", {"~.~..", ".....", "~.~.."}, {1, 1}, true, {0, 1}, {1, 2},
       true},
      {"three parts made at once, the big part whole", {"~.~..", ".....", "~.~.."}, {1, 1}, true, {2, 1}, {4, 2},
       false},
      {"a corner cell cut off", {".#...", ".....", "....."}, {0, 1}, true, {0, 0}, {4, 2}, true},
      {"a pocket shut", {"#.#..", "#.#..", "...##"}, {1, 2}, true, {1, 0}, {0, 2}, true},
      {"a gap opened in a wall", {"..#..", "..#..", "..#.."}, {2, 1}, false, {0, 0}, {4, 0}, false},
      {"a cell opened alone", {"~~~..", "~#~..", "~~~.."}, {1, 1}, false, {1, 1}, {4, 0}, true},
      {"a mark on water", {"..~..", "..~..", "..~.."}, {2, 1}, true, {0, 0}, {4, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    Cartographer cart;
    draw(cart, c.rows);
    (void)path_ruled_out({0, 0}, {0, 0}, "a", cart);  // works the groups out
    ASSERT_TRUE(groups_current(cart));
    cart.set_blocking("a", c.cell.first, c.cell.second, c.block);
    EXPECT_TRUE(groups_current(cart));
    EXPECT_EQ(path_ruled_out(c.start, c.goal, "a", cart), c.ruled_out);
    std::mt19937 gen(1);
    EXPECT_TRUE(same_answers(cart, gen));
  }
}

}  // namespace cell_groups_test
}  // namespace ormela::world
