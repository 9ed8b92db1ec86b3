#include "world/designation.hpp"

#include <gtest/gtest.h>

#include "world/game_world.hpp"

namespace ormela::world {
namespace designation_test {

GameWorld make_world() { return GameWorld(Registry{}, events::Events{}); }

TEST(DesignationTest, DesignatingRecordsKindAndOwnerReplacingAnEarlierOrderAndShowsIt) {
  GameWorld world = make_world();
  const Entity tree = world.store_entity(Position{1, 1, "a"});
  designate_entity(world, tree, DesignationKind::Chop, "ann");
  EXPECT_EQ(*world.ecs.get<Designated>(tree), (Designated{DesignationKind::Chop, "ann"}));
  EXPECT_TRUE(world.dirty.contains(tree));

  world.dirty.clear();
  designate_entity(world, tree, DesignationKind::Haul, "bob");
  EXPECT_EQ(*world.ecs.get<Designated>(tree), (Designated{DesignationKind::Haul, "bob"}));
  EXPECT_TRUE(world.dirty.contains(tree));
}

TEST(DesignationTest, DesignatingAnEntityThatIsGoneAddsNothing) {
  GameWorld world = make_world();
  const Entity gone = world.store_entity(Position{1, 1, "a"});
  world.remove_entity_now(gone);
  const Entity reused = world.store_entity(Position{1, 1, "a"});  // same slot, newer generation
  designate_entity(world, gone, DesignationKind::Mine, "ann");
  EXPECT_FALSE(world.ecs.has<Designated>(reused));
  EXPECT_FALSE(world.dirty.contains(reused));
}

TEST(DesignationTest, ClearingRemovesTheOrderAndMarksOnlyWhenThereWasOne) {
  GameWorld world = make_world();
  const Entity designated = world.store_entity(Designated{DesignationKind::Harvest, "ann"});
  const Entity plain = world.store_entity(Position{1, 1, "a"});
  clear_designation(world, designated);
  clear_designation(world, plain);
  EXPECT_FALSE(world.ecs.has<Designated>(designated));
  EXPECT_TRUE(world.dirty.contains(designated));
  EXPECT_FALSE(world.dirty.contains(plain));
}

}  // namespace designation_test
}  // namespace ormela::world
