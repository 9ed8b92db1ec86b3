/*
 * Checks that the blocked marks and movement costs kept by the cartographer match the cells an
 * entity's footprint covers. The tests put the old marks in place, change the entity's Size, then
 * call remark_footprint with the old size; the new one is read from the entity, so Size must be
 * changed before the call. The results are read back as whole sets of cells, so a stray or missing
 * mark fails as well. The last test runs creation, removal, destruction and re-marking against the
 * same expected cells.
 */
#include "world/footprint_marks.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "events/register.hpp"
#include "world/game_world.hpp"
#include "world/queries.hpp"

namespace ormela::world {
namespace footprint_marks_test {

using Cells = std::set<I32Pair>;
constexpr std::int32_t kSide = 6;

// Scans from -2 to 7 on both axes although the map runs from 0 to 5, so a mark reported outside
// the map would show up too.
Cells blocked(const GameWorld& world) {
  Cells out;
  for (std::int32_t y = -2; y < kSide + 2; ++y) {
    for (std::int32_t x = -2; x < kSide + 2; ++x) {
      if (world.cartographer.is_marked_blocked("a", x, y)) out.insert({x, y});
    }
  }
  return out;
}

std::map<I32Pair, std::uint32_t> costs(const GameWorld& world) {
  std::map<I32Pair, std::uint32_t> out;
  for (std::int32_t y = -2; y < kSide + 2; ++y) {
    for (std::int32_t x = -2; x < kSide + 2; ++x) {
      // A cost of 0 counts as none and leaves the cell out of the map.
      if (auto c = world.cartographer.movement_cost_at("a", x, y)) out[{x, y}] = c;
    }
  }
  return out;
}

TEST(FootprintMarksTest, MarksFollowTheNewFootprint) {
  struct Case {
    std::string what;
    I32Pair at;
    U32Pair before;
    // No value means the entity has no Size component, which counts as a footprint of one cell.
    std::optional<Size> after;
    Cells blocked_after;
  };
  const std::vector<Case> cases = {
      {"grows to 2 by 2", {1, 1}, {1, 1}, Size{2, 2}, {{1, 1}, {2, 1}, {1, 2}, {2, 2}}},
      {"shrinks to its own cell", {1, 1}, {2, 2}, std::nullopt, {{1, 1}}},
      {"unchanged: nothing is touched", {1, 1}, {2, 1}, Size{2, 1}, {{1, 1}, {2, 1}, {4, 4}}},
      {"only cells on the map", {4, 4}, {1, 1}, Size{3, 3}, {{4, 4}, {5, 4}, {4, 5}, {5, 5}}},
      {"a zero size has no cells", {1, 1}, {1, 1}, Size{0, 3}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameWorld world(registry::Registry{}, Events{});
    world.cartographer.create_map("a", kSide, kSide);
    // The event table is empty, so no handler marks anything on creation; the loop below sets the
    // marks of the old footprint by hand.
    const Entity e = world.spawn_raw(Position{c.at.first, c.at.second, "a"}, Blocking{}).first;
    for (std::uint32_t dy = 0; dy < c.before.second; ++dy) {
      for (std::uint32_t dx = 0; dx < c.before.first; ++dx) {
        world.cartographer.set_blocking("a", c.at.first + static_cast<std::int32_t>(dx),
                                        c.at.second + static_cast<std::int32_t>(dy), true);
      }
    }
    if (c.what.starts_with("unchanged")) world.cartographer.set_blocking("a", 4, 4, true);  // not ours
    if (c.after) world.ecs.insert(e, *c.after);
    // For the clipped case, a 3 by 3 footprint at (4, 4) would reach column and row 6, but the map
    // ends at 5, so four cells remain.
    remark_footprint(world, e, c.before);
    EXPECT_EQ(blocked(world), c.blocked_after);
  }
}

TEST(FootprintMarksTest, MovementCostsMoveWithTheFootprint) {
  GameWorld world(registry::Registry{}, Events{});
  world.cartographer.create_map("a", kSide, kSide);
  const Entity e = world.spawn_raw(Position{1, 1, "a"}, MovementCost{5}, Size{2, 1}).first;
  world.cartographer.set_movement_cost("a", 1, 1, 5);
  world.cartographer.set_movement_cost("a", 1, 2, 9);  // another entity's, below the old footprint
  // Growing from one cell to 2 by 1 adds (2, 1) at cost 5. The 9 at (1, 2) lies in neither
  // footprint and must survive.
  remark_footprint(world, e, U32Pair{1, 1});
  EXPECT_EQ(costs(world), (std::map<I32Pair, std::uint32_t>{{{1, 1}, 5}, {{2, 1}, 5}, {{1, 2}, 9}}));
  EXPECT_TRUE(blocked(world).empty());  // no Blocking: no blocked marks
}

// A costly footprint that shrinks off cells leaves each of them the cost of what still covers it:
// a cheaper entity under one cell, a costlier one under another, nothing under the third.
TEST(FootprintMarksTest, ACellACostlyFootprintLeavesKeepsTheCostOfWhatStillCoversIt) {
  constexpr std::uint32_t kShrinking = 5;
  GameWorld world(registry::Registry{}, Events{});
  world.cartographer.create_map("a", kSide, kSide);
  const Entity e = world.spawn_raw(Position{1, 1, "a"}, MovementCost{kShrinking}, Size{4, 1}).first;
  // Hidden at first: where footprints overlap the higher cost counts, so (2, 1) reads 5 until the
  // costly entity leaves it and the 3 shows.
  world.spawn_raw(Position{2, 1, "a"}, MovementCost{3});
  world.spawn_raw(Position{3, 1, "a"}, MovementCost{8}, Size{1, 2});
  for (std::int32_t x = 1; x <= 4; ++x) world.cartographer.set_movement_cost("a", x, 1, kShrinking);
  // Has to follow the loop, which wrote 5 into this cell as well.
  world.cartographer.set_movement_cost("a", 3, 1, 8);
  world.cartographer.set_movement_cost("a", 3, 2, 8);
  world.ecs.remove<Size>(e);  // now one cell: (1, 1)
  remark_footprint(world, e, U32Pair{4, 1});
  // (4, 1) is missing because nothing covers it any more; (3, 1) keeps its 8, which was already
  // the higher cost.
  EXPECT_EQ(costs(world), (std::map<I32Pair, std::uint32_t>{{{1, 1}, kShrinking}, {{2, 1}, 3}, {{3, 1}, 8}, {{3, 2}, 8}}));
}

// Every place that marks, clears or counts footprint cells reads a footprint the same way: the
// walker, blocking and movement costs on creation and destruction, remove_blocking and re-marking
// on completion all touch exactly the walker's cells.
TEST(FootprintCellsTest, EveryMarkAndClearReadsAFootprintTheSameWay) {
  // One more than a signed 32-bit integer can hold. A side this long or longer gives no cells at
  // all, while one less still counts and is clipped to the map.
  constexpr std::uint32_t kTooWide = 0x8000'0000u;  // 2^31
  // Adding a size to this corner leaves the 32-bit range; a sum that wrapped around could land
  // back on the map.
  constexpr std::int32_t kFar = std::numeric_limits<std::int32_t>::max();
  struct Case {
    std::string what;
    Position at;
    U32Pair size;
    Cells cells;
  };
  const std::vector<Case> cases = {
      {"inside the map", {1, 1, "a"}, {2, 2}, {{1, 1}, {2, 1}, {1, 2}, {2, 2}}},
      {"clipped at the far edges", {4, 4, "a"}, {5, 5}, {{4, 4}, {5, 4}, {4, 5}, {5, 5}}},
      {"clipped before the map", {-1, -1, "a"}, {2, 2}, {{0, 0}}},
      {"zero width", {1, 1, "a"}, {0, 3}, {}},
      {"zero height", {1, 1, "a"}, {3, 0}, {}},
      {"width of 2^31", {0, 0, "a"}, {kTooWide, 1}, {}},
      {"height of 2^32 - 1", {0, 0, "a"}, {1, 0xffff'ffffu}, {}},
      {"the widest that counts", {0, 5, "a"}, {kTooWide - 1, 1}, {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}},
      {"far beyond the map", {kFar, kFar, "a"}, {kTooWide - 1, kTooWide - 1}, {}},
      {"an area without a map", {1, 1, "nowhere"}, {2, 2}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Events table;
    // Hooks up the handlers, so that here, unlike in the tests above, creating and destroying an
    // entity sets and clears its marks.
    events::register_behaviors(table);
    GameWorld world(registry::Registry{}, std::move(table));
    world.cartographer.create_map("a", kSide, kSide);

    Cells walked;
    // The walker's cells are checked against the table first, since the later steps are held to
    // the same set. For a 2 by 2 footprint at (-1, -1) just (0, 0) is left.
    for_each_footprint_cell(world.cartographer, c.at, c.size, [&](std::int32_t x, std::int32_t y) {
      walked.insert({x, y});
    });
    EXPECT_EQ(walked, c.cells);

    // Created: blocked and costed on exactly those cells.
    const Entity e = world.spawn_raw(c.at, Size{c.size.first, c.size.second}, Blocking{}, MovementCost{3}).first;
    EXPECT_EQ(blocked(world), c.cells);
    Cells costed;
    for (const auto& [cell, cost] : costs(world)) costed.insert(cell);
    EXPECT_EQ(costed, c.cells);
    // Checked in every case, so spawning in an area without a map must not create one there.
    EXPECT_EQ(world.cartographer.blocked_cells("nowhere"), nullptr);

    // Cleared again by remove_blocking; the costs go with the destruction.
    remove_blocking(world, e);
    EXPECT_TRUE(blocked(world).empty());
    world.destroy_entity(e);
    EXPECT_TRUE(costs(world).empty());

    // Re-marked on completion from one cell to this footprint.
    const Entity site = world.spawn_raw(Position{2, 2, c.at.area}, Blocking{}).first;
    world.ecs.insert(site, Size{c.size.first, c.size.second});
    const Position moved_to = c.at;
    world.set_position(site, moved_to);
    // Moves the mark by hand from (2, 2) to the single cell at the new position. Going through the
    // walker means a corner outside the map gets no mark.
    world.cartographer.set_blocking(c.at.area, 2, 2, false);
    for_each_footprint_cell(world.cartographer, c.at, U32Pair{1, 1}, [&](std::int32_t x, std::int32_t y) {
      world.cartographer.set_blocking(c.at.area, x, y, true);
    });
    // The Size is already in place, so the single old cell is replaced by the full footprint; with
    // a zero or too large side even that cell must end up clear.
    remark_footprint(world, site, U32Pair{1, 1});
    EXPECT_EQ(blocked(world), c.cells);
  }
}

}  // namespace footprint_marks_test
}  // namespace ormela::world
