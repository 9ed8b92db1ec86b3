#include "events/blocking.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "../support/behaviours.hpp"
#include "world/game_world.hpp"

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
  std::optional<Size> size;
  std::vector<I32Pair> expected;  // cells blocked after the spawn, row by row
};

TEST(BlockingTest, SpawnBlocksTheFootprintAndDestroyReleasesIt) {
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
    world.finalize_spawn(e);
    EXPECT_EQ(blocked_cells(world, "A", -2, 12), c.expected);

    world.destroy_entity(e);
    EXPECT_TRUE(blocked_cells(world, "A", -2, 12).empty());
  }
}

TEST(BlockingTest, DestroyingOneOfTwoBlockersUnblocksTheSharedCell) {
  GameWorld world = world_with_blocking();
  auto [wall, wall_id] = world.spawn_raw(Position{3, 3, "A"}, Blocking{});
  world.spawn_raw(Position{3, 3, "A"}, Blocking{});
  ASSERT_TRUE(world.cartographer.is_marked_blocked("A", 3, 3));
  world.destroy_entity(wall);
  EXPECT_FALSE(world.cartographer.is_marked_blocked("A", 3, 3));
}

TEST(BlockingTest, OnAMapOnlyItsCellsAreVisited) {
  GameWorld world = world_with_blocking();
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
  world.spawn_raw(Position{kMax, kMax - 1, "A"}, Blocking{}, Size{3, 3});
  world.spawn_raw(Position{1, 1, "no map"}, Blocking{}, Size{2, 2});
  EXPECT_FALSE(world.cartographer.is_marked_blocked("A", kMax, kMax - 1));
  EXPECT_FALSE(world.cartographer.is_marked_blocked("A", kMin, kMax));
  EXPECT_FALSE(world.cartographer.is_marked_blocked("A", 0, 0));
  EXPECT_EQ(world.cartographer.blocked_cells("no map"), nullptr);
}

}  // namespace blocking_test
}  // namespace ormela::events
