/*
 * Checks which map cells count as blocked while entities with Blocking appear, disappear, shrink
 * or stop blocking. The tests build a world through world_with_blocking, change entities through
 * the world's own calls, and then compare the marks held by world.cartographer with a list of
 * cells. blocked_cells reads those marks back in row order, so the expected lists have to be
 * written in that order too. The last two tests turn to footprints at the ends of the 32-bit
 * range, where a plain sum of position and size would overflow.
 */
#include "events/blocking.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "../support/behaviours.hpp"
#include "world/footprint_marks.hpp"
#include "world/game_world.hpp"
#include "world/queries.hpp"

namespace ormela::events {
namespace blocking_test {

using world::Entity;

using world::GameWorld;

// A world whose area "A" has a 12 by 12 map.
GameWorld world_with_blocking() {
  GameWorld world = testing::world_with_behaviours(blocking::register_handlers);
  world.cartographer.create_map("A", 12, 12);
  return world;
}

// Both ends of the range are included, and y is the outer loop, so the result is sorted by row and
// then by column. Callers pass a range wider than the map, such as -2 to 12 for cells 0 to 11, so
// that a mark just outside it would show up as well.
std::vector<I32Pair> blocked_cells(const GameWorld& world, const std::string& area, std::int32_t from, std::int32_t to) {
  std::vector<I32Pair> cells;
  for (std::int32_t y = from; y <= to; ++y) {
    for (std::int32_t x = from; x <= to; ++x) {
      if (world.cartographer.is_marked_blocked(area, x, y)) cells.emplace_back(x, y);
    }
  }
  return cells;
}

struct FootprintCase {
  const char* name;
  bool blocking;
  bool positioned;
  // Left empty, no Size is inserted and the footprint is the single cell of the position.
  std::optional<Size> size;
  std::vector<I32Pair> expected;  // cells blocked after the spawn, row by row
};

TEST(BlockingTest, SpawnBlocksTheFootprintAndDestroyReleasesIt) {
  // The entity stands at (5,7), so Size{2, 3} covers x 5 to 6 and y 7 to 9, while Size{9, 1} would
  // run to x 13 and is cut at 11, the map's last column. A side of zero leaves no cells, and
  // neither does 3,000,000,000, which is more than a signed 32-bit number can hold.
  const std::vector<FootprintCase> cases = {
      {"one cell without Size", true, true, std::nullopt, {{5, 7}}},
      {"two by three", true, true, Size{2, 3}, {{5, 7}, {6, 7}, {5, 8}, {6, 8}, {5, 9}, {6, 9}}},
      {"zero width", true, true, Size{0, 3}, {}},
      {"zero height", true, true, Size{2, 0}, {}},
      {"width above the signed range", true, true, Size{3'000'000'000u, 1}, {}},
      {"cut off at the map's edge", true, true, Size{9, 1}, {{5, 7}, {6, 7}, {7, 7}, {8, 7}, {9, 7}, {10, 7}, {11, 7}}},
      {"not blocking", false, true, Size{2, 2}, {}},
      {"blocking without a position", true, false, Size{2, 2}, {}},
  };
  for (const FootprintCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameWorld world = world_with_blocking();
    const Entity e = world.store_entity();
    if (c.positioned) world.set_position(e, Position{5, 7, "A"});
    if (c.blocking) world.ecs.insert(e, Blocking{});
    if (c.size) world.ecs.insert(e, *c.size);
    // Position, Blocking and Size have to be in place before this call, since the marks are
    // expected right after it.
    world.finalize_spawn(e);
    EXPECT_EQ(blocked_cells(world, "A", -2, 12), c.expected);

    world.destroy_entity(e);
    EXPECT_TRUE(blocked_cells(world, "A", -2, 12).empty());
  }
}

TEST(BlockingTest, DestroyingOneOfTwoBlockersKeepsTheSharedCellBlocked) {
  GameWorld world = world_with_blocking();
  auto [wall, wall_id] = world.spawn_raw(Position{3, 3, "A"}, Blocking{});
  const Entity other = world.spawn_raw(Position{3, 3, "A"}, Blocking{}).first;
  ASSERT_TRUE(world.cartographer.is_marked_blocked("A", 3, 3));
  world.destroy_entity(wall);
  EXPECT_TRUE(world.cartographer.is_marked_blocked("A", 3, 3)) << "the other still covers it";
  world.destroy_entity(other);
  EXPECT_FALSE(world.cartographer.is_marked_blocked("A", 3, 3));
}

// A cell blocks while anything blocking covers it, whichever entity on it is destroyed or stops
// blocking, and a load would mark it the same: a cabin's 3 x 3 footprint at (2,2) keeps its cells
// blocked under whatever stood on them; a portal's end stays open under a blocker.
TEST(BlockingTest, ACellsBlockIsWorkedOutAgainFromWhatStillCoversIt) {
  struct Case {
    const char* name;
    void (*act)(GameWorld& world, Entity cabin);
    std::vector<I32Pair> blocked;  // cells blocked afterwards, row by row
  };
  const auto cabin_cells = [](std::vector<I32Pair> extra) {
    std::vector<I32Pair> cells;
    for (std::int32_t y = 2; y <= 4; ++y) {
      for (std::int32_t x = 2; x <= 4; ++x) cells.emplace_back(x, y);
    }
    cells.insert(cells.end(), extra.begin(), extra.end());
    // The pairs hold x first, so the comparison swaps them to sort by row, matching the order of
    // blocked_cells.
    std::sort(cells.begin(), cells.end(),
              [](I32Pair a, I32Pair b) { return std::pair(a.second, a.first) < std::pair(b.second, b.first); });
    return cells;
  };
  const std::vector<Case> cases = {
      {"a wall on a cabin cell destroyed",
       [](GameWorld& w, Entity) { w.destroy_entity(w.spawn_raw(Position{4, 4, "A"}, Blocking{}).first); },
       cabin_cells({})},
      {"a wall reaching past the cabin destroyed",
       [](GameWorld& w, Entity) { w.destroy_entity(w.spawn_raw(Position{4, 3, "A"}, Blocking{}, Size{3, 1}).first); },
       cabin_cells({})},
      {"a wall at the far end of a long footprint destroyed",
       [](GameWorld& w, Entity) {
         // The long footprint starts seven cells away from the wall that goes, so its cover of
         // (7,7) has to be found from its size and not from its position alone.
         w.spawn_raw(Position{0, 7, "A"}, Blocking{}, Size{8, 1});
         w.destroy_entity(w.spawn_raw(Position{7, 7, "A"}, Blocking{}).first);
       },
       cabin_cells({{0, 7}, {1, 7}, {2, 7}, {3, 7}, {4, 7}, {5, 7}, {6, 7}, {7, 7}})},
      {"a bed finished on a cabin cell (it never blocked)",
       [](GameWorld& w, Entity) { world::remove_blocking(w, w.spawn_raw(Position{3, 2, "A"}).first); },
       cabin_cells({})},
      {"a blocker on a cabin cell that stops blocking",
       [](GameWorld& w, Entity) { world::remove_blocking(w, w.spawn_raw(Position{2, 4, "A"}, Blocking{}).first); },
       cabin_cells({})},
      {"the cabin destroyed under a wall",
       [](GameWorld& w, Entity cabin) {
         // The wall covers just the middle cell, so the cabin's other eight open and (3,3) stays.
         w.spawn_raw(Position{3, 3, "A"}, Blocking{});
         w.destroy_entity(cabin);
       },
       {{3, 3}}},
      {"the cabin queued for destruction no longer covers what a wall leaves",
       [](GameWorld& w, Entity cabin) {
         // The order matters: the cabin is destroyed first, so when the wall stops blocking,
         // nothing that counts is left on (3,3).
         const Entity wall = w.spawn_raw(Position{3, 3, "A"}, Blocking{}).first;
         w.destroy_entity(cabin);
         world::remove_blocking(w, wall);
       },
       {}},
      {"the cabin's footprint shrinks under a wall on its old cell",
       [](GameWorld& w, Entity cabin) {
         w.spawn_raw(Position{4, 4, "A"}, Blocking{});
         // The new Size goes in first and the old one is passed to remark_footprint, which could
         // not learn it from the component any more. Of the five cells the cabin gives up, only
         // (4,4) stays blocked, because of the wall.
         w.ecs.insert(cabin, Size{2, 2});
         world::remark_footprint(w, cabin, U32Pair{3, 3});
       },
       {{2, 2}, {3, 2}, {2, 3}, {3, 3}, {4, 4}}},
      {"a portal's end under the cabin stays open",
       [](GameWorld& w, Entity) {
         w.cartographer.add_portal("A", {3, 4}, "B", {0, 0});
         // Neither a second blocker on the portal's end, nor the destruction of a neighbour, nor a
         // direct refresh may close (3,4). The neighbour's own cell (2,4) stays blocked by the
         // cabin.
         w.spawn_raw(Position{3, 4, "A"}, Blocking{});
         w.destroy_entity(w.spawn_raw(Position{2, 4, "A"}, Blocking{}).first);
         world::refresh_cell_block(w, "A", 3, 4);
       },
       {{2, 2}, {3, 2}, {4, 2}, {2, 3}, {3, 3}, {4, 3}, {2, 4}, {4, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameWorld world = world_with_blocking();
    const Entity cabin = world.spawn_raw(Position{2, 2, "A"}, Blocking{}, Size{3, 3}).first;
    c.act(world, cabin);
    EXPECT_EQ(blocked_cells(world, "A", -1, 12), c.blocked);
  }
}

TEST(BlockingTest, OnAMapOnlyItsCellsAreVisited) {
  GameWorld world = world_with_blocking();
  // Creating "A" again leaves it at 4 by 3, which is why x stops at 3 and y at 2 in the expected
  // cells.
  world.cartographer.create_map("A", 4, 3);
  world.cartographer.create_map("B", 4, 3);
  // A footprint reaching far beyond the map, and past the largest 32-bit coordinate.
  world.spawn_raw(Position{2, 1, "A"}, Blocking{}, Size{2'147'483'647u, 2'147'483'647u});
  EXPECT_EQ(blocked_cells(world, "A", -1, 5), (std::vector<I32Pair>{{2, 1}, {3, 1}, {2, 2}, {3, 2}}));
  EXPECT_FALSE(world.cartographer.is_marked_blocked("B", 2, 1));
}

TEST(BlockingTest, AFootprintOffTheMapOrWithoutAMapMarksNothingAndNeverWraps) {
  GameWorld world = world_with_blocking();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  // One step right of kMax would wrap to kMin, and one row down from kMax - 1 is kMax, so a
  // wrapped footprint would leave its mark at (kMin, kMax), the cell checked below.
  world.spawn_raw(Position{kMax, kMax - 1, "A"}, Blocking{}, Size{3, 3});
  world.spawn_raw(Position{1, 1, "no map"}, Blocking{}, Size{2, 2});
  EXPECT_FALSE(world.cartographer.is_marked_blocked("A", kMax, kMax - 1));
  EXPECT_FALSE(world.cartographer.is_marked_blocked("A", kMin, kMax));
  EXPECT_FALSE(world.cartographer.is_marked_blocked("A", 0, 0));
  EXPECT_EQ(world.cartographer.blocked_cells("no map"), nullptr);
}

}  // namespace blocking_test
}  // namespace ormela::events
