#include "events/movement_cost.hpp"

#include <gtest/gtest.h>

#include "../support/behaviours.hpp"
#include "world/game_world.hpp"

namespace ormela::events {
namespace movement_cost_test {

using world::GameWorld;

GameWorld world_with_costs() {
  GameWorld world = testing::world_with_behaviours(movement_cost::register_handlers);
  world.cartographer.create_map("A", 10, 10);
  return world;
}

TEST(MovementCostTest, SpawnSetsTheFootprintCostAndDestroyClearsIt) {
  GameWorld world = world_with_costs();
  auto [hedge, id] = world.spawn_raw(Position{2, 3, "A"}, MovementCost{4}, Size{2, 1});
  EXPECT_EQ(world.cartographer.movement_cost_at("A", 2, 3), 4u);
  EXPECT_EQ(world.cartographer.movement_cost_at("A", 3, 3), 4u);
  EXPECT_EQ(world.cartographer.movement_cost_at("A", 2, 4), 0u);
  EXPECT_EQ(world.cartographer.movement_cost_at("A", 4, 3), 0u);

  world.destroy_entity(hedge);
  EXPECT_EQ(world.cartographer.movement_cost_at("A", 2, 3), 0u);
  EXPECT_EQ(world.cartographer.movement_cost_at("A", 3, 3), 0u);
}

TEST(MovementCostTest, TheLargerCostStaysAndEitherDestructionClearsTheCell) {
  for (bool destroy_first : {true, false}) {
    SCOPED_TRACE(destroy_first ? "destroying the costlier one" : "destroying the cheaper one");
    GameWorld world = world_with_costs();
    auto [five, five_id] = world.spawn_raw(Position{1, 1, "A"}, MovementCost{5});
    auto [three, three_id] = world.spawn_raw(Position{1, 1, "A"}, MovementCost{3});
    EXPECT_EQ(world.cartographer.movement_cost_at("A", 1, 1), 5u);
    world.destroy_entity(destroy_first ? five : three);
    EXPECT_EQ(world.cartographer.movement_cost_at("A", 1, 1), 0u);
  }
}

TEST(MovementCostTest, EntitiesWithoutCostOrPositionLeaveCostsAlone) {
  GameWorld world = world_with_costs();
  world.spawn_raw(Position{1, 1, "A"}, MovementCost{6});
  auto [plain, plain_id] = world.spawn_raw(Position{1, 1, "A"});
  auto [carried, carried_id] = world.spawn_raw(MovementCost{9});
  EXPECT_EQ(world.cartographer.movement_cost_at("A", 1, 1), 6u);
  world.destroy_entity(plain);
  world.destroy_entity(carried);
  EXPECT_EQ(world.cartographer.movement_cost_at("A", 1, 1), 6u);
}

}  // namespace movement_cost_test
}  // namespace ormela::events
