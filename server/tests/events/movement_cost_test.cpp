/*
 * Checks the movement cost of map cells as costly entities are spawned and destroyed. A cell costs
 * as much as the costliest footprint on it, and 0 when none is left. The tests read single cells
 * through movement_cost_at; the overlap test compares the whole map after each step with costs it
 * works out from its own list of footprints, so a cell changed by mistake anywhere is noticed.
 */
#include "events/movement_cost.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "../support/behaviours.hpp"
#include "world/game_world.hpp"

namespace ormela::events {
namespace movement_cost_test {

using world::Entity;
using world::GameWorld;

GameWorld world_with_costs() {
  GameWorld world = testing::world_with_behaviours(movement_cost::register_handlers);
  world.cartographer.create_map("A", 10, 10);
  return world;
}

TEST(MovementCostTest, SpawnSetsTheFootprintCostAndDestroyClearsIt) {
  GameWorld world = world_with_costs();
  // Size{2, 1} covers (2,3) and (3,3). The cells just below and just to the right of it are
  // checked as well, to catch a footprint that is one too large.
  auto [hedge, id] = world.spawn_raw(Position{2, 3, "A"}, MovementCost{4}, Size{2, 1});
  EXPECT_EQ(world.cartographer.movement_cost_at("A", 2, 3), 4u);
  EXPECT_EQ(world.cartographer.movement_cost_at("A", 3, 3), 4u);
  EXPECT_EQ(world.cartographer.movement_cost_at("A", 2, 4), 0u);
  EXPECT_EQ(world.cartographer.movement_cost_at("A", 4, 3), 0u);

  world.destroy_entity(hedge);
  EXPECT_EQ(world.cartographer.movement_cost_at("A", 2, 3), 0u);
  EXPECT_EQ(world.cartographer.movement_cost_at("A", 3, 3), 0u);
}

// Two costly footprints overlap, the larger one placed first or second; each is removed in turn,
// in both orders. After every step each cell of the map costs the largest cost among the
// footprints still covering it, worked out here from the footprints themselves.
TEST(MovementCostTest, RemovingEitherOfTwoOverlappingCostsLeavesWhatTheOtherCosts) {
  struct Costly {
    Position at;
    U32Pair size;
    std::uint32_t cost;
  };
  const auto covers = [](const Costly& c, std::int32_t x, std::int32_t y) {
    // The far edges are excluded: at x 1 with width 3 the cells are 1, 2 and 3. The casts keep the
    // sum signed, like the coordinates it is compared with.
    return x >= c.at.x && x < c.at.x + static_cast<std::int32_t>(c.size.first) && y >= c.at.y &&
           y < c.at.y + static_cast<std::int32_t>(c.size.second);
  };
  struct Case {
    std::string what;
    std::array<Costly, 2> placed;  // in this order
  };
  // In the first case the two meet at (3,2), which costs 5 while both stand and 3 once the larger
  // is gone. In the second, (3,3) and (4,3) fall from 7 back to 2 when the costlier goes. In the
  // third, the cells have to stay at 4 after either removal, although the removed cost equals the
  // one left.
  const std::vector<Case> cases = {
      {"a costlier 3x2 under a cheaper 1x1 off its corner",
       {Costly{{1, 1, "A"}, {3, 2}, 5}, Costly{{3, 2, "A"}, {1, 1}, 3}}},
      {"a cheaper 3x3 under a costlier 2x1 on its middle row", {Costly{{2, 2, "A"}, {3, 3}, 2}, Costly{{3, 3, "A"}, {2, 1}, 7}}},
      {"two of one cost on the same cells", {Costly{{0, 0, "A"}, {2, 2}, 4}, Costly{{0, 0, "A"}, {2, 2}, 4}}},
  };
  for (const Case& c : cases) {
    for (const std::size_t first_removed : {std::size_t{0}, std::size_t{1}}) {
      SCOPED_TRACE(c.what + (first_removed == 0 ? ", the first placed removed first" : ", the second placed removed first"));
      GameWorld world = world_with_costs();
      std::array<Entity, 2> entities{};
      for (std::size_t i = 0; i < c.placed.size(); ++i) {
        const Costly& p = c.placed[i];
        entities[i] = world.spawn_raw(p.at, MovementCost{p.cost}, Size{p.size.first, p.size.second}).first;
      }
      // Has to be updated after each destruction and before expect_costs, which captures it by
      // reference and counts just the footprints still standing.
      std::array<bool, 2> standing{true, true};
      const auto expect_costs = [&](const std::string& when) {
        for (std::int32_t y = 0; y < 10; ++y) {
          for (std::int32_t x = 0; x < 10; ++x) {
            std::uint32_t expected = 0;
            for (std::size_t i = 0; i < c.placed.size(); ++i) {
              if (standing[i] && covers(c.placed[i], x, y)) expected = std::max(expected, c.placed[i].cost);
            }
            EXPECT_EQ(world.cartographer.movement_cost_at("A", x, y), expected) << when << " at (" << x << "," << y << ")";
          }
        }
      };
      expect_costs("both standing");
      // With two entities, 1 - first_removed is the index of the other one.
      for (const std::size_t i : {first_removed, 1 - first_removed}) {
        world.destroy_entity(entities[i]);
        standing[i] = false;
        expect_costs("after removing #" + std::to_string(i));
      }
    }
  }
}

TEST(MovementCostTest, EntitiesWithoutCostOrPositionLeaveCostsAlone) {
  GameWorld world = world_with_costs();
  world.spawn_raw(Position{1, 1, "A"}, MovementCost{6});
  auto [plain, plain_id] = world.spawn_raw(Position{1, 1, "A"});
  // It has a cost but no position, so there is no cell to charge, neither now nor when it is
  // destroyed.
  auto [carried, carried_id] = world.spawn_raw(MovementCost{9});
  EXPECT_EQ(world.cartographer.movement_cost_at("A", 1, 1), 6u);
  // The entity shares the cell with the costly one, so its removal must not clear the 6.
  world.destroy_entity(plain);
  world.destroy_entity(carried);
  EXPECT_EQ(world.cartographer.movement_cost_at("A", 1, 1), 6u);
}

}  // namespace movement_cost_test
}  // namespace ormela::events
