/*
 * Exercises perishable_decay_system against small worlds built in memory. Pantry owns the world
 * with one 8 by 8 map and makes berries, either lying on that map or held by id in inventories. A
 * test passes the tick in directly, then reads the outcome from the world's destroy list,
 * inventories and dirty set, so no game loop is involved.
 */
#include "systems/decay.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/game_world.hpp"

namespace ormela::systems {
namespace decay_test {

using world::Entity;
using world::GameWorld;

struct Pantry {
  GameWorld world{registry::Registry{}, world::Events{}};

  Pantry() { world.cartographer.create_map("a", 8, 8); }

  Entity berry(std::uint64_t expires, std::int32_t x = 1) {
    return world.spawn_raw(Position{x, 1, "a"}, EntityType("Berry"), ItemStack{1, 10}, Perishable{expires}).first;
  }
  // A berry carried by the holders, off the map.
  Entity carried(std::uint64_t expires, const std::vector<Entity>& holders) {
    const auto [e, id] = world.create_entity(EntityType("Berry"), ItemStack{1, 10}, Perishable{expires});
    // The id goes straight into the component, so each holder must already have an Inventory; the
    // pointer is not checked.
    for (const Entity holder : holders) world.ecs.get<Inventory>(holder)->items.push_back(id);
    return e;
  }
  std::vector<Entity> destroyed() {
    std::vector<Entity> out;
    // List order is kept, so tests can compare which entity was queued first.
    for (const world::DestroyEntry& entry : world.destroy_list()) out.push_back(entry.entity);
    return out;
  }
};

TEST(DecayTest, SpoiledItemsGoOnlyOnTicksThatAreMultiplesOfThePeriod) {
  struct Case {
    std::uint64_t expires;
    std::uint64_t tick;
    bool destroyed;
  };
  // Expiry is inclusive: 1010 goes at tick 1010. A berry expiring at 1011 survives that tick and
  // goes at 1020, while one long spoiled still stays at 1015. Tick 0 counts as a multiple.
  const std::vector<Case> cases = {
      {1005, 1010, true},  {1010, 1010, true}, {1011, 1010, false}, {1011, 1020, true},
      {1005, 1015, false}, {1005, 1009, false}, {0, 0, true},         {1, 0, false},
  };
  for (const Case& c : cases) {
    Pantry p;
    const Entity berry = p.berry(c.expires);
    perishable_decay_system(p.world, c.tick);
    EXPECT_EQ(p.destroyed(), c.destroyed ? std::vector<Entity>{berry} : std::vector<Entity>{})
        << "expires " << c.expires << " at tick " << c.tick;
  }
}

TEST(DecayTest, ASpoiledItemLeavesEveryInventoryAndItsRemovalGoesToNoArea) {
  Pantry p;
  const Entity ana = p.world.create_entity(Pawn{}, Inventory{{"keep"}, 4}).first;
  const Entity bo = p.world.create_entity(Pawn{}, Inventory{{}, 4}).first;
  const Entity cy = p.world.create_entity(Pawn{}, Inventory{{"keep"}, 4}).first;
  const Entity berry = p.carried(100, {ana, bo});
  const std::string id = *p.world.get_string_id(berry);
  // Emptied after setup so that the marks checked below come from the decay run alone.
  p.world.dirty.clear();

  perishable_decay_system(p.world, 100);
  EXPECT_EQ(p.world.ecs.get<Inventory>(ana)->items, std::vector<std::string>{"keep"});
  EXPECT_TRUE(p.world.ecs.get<Inventory>(bo)->items.empty());
  EXPECT_TRUE(p.world.dirty.contains(ana));
  EXPECT_TRUE(p.world.dirty.contains(bo));
  EXPECT_FALSE(p.world.dirty.contains(cy));
  ASSERT_EQ(p.world.destroy_list().size(), 1u);
  EXPECT_EQ(p.world.destroy_list()[0].id, id);
  EXPECT_EQ(p.world.destroy_list()[0].area, "");
}

TEST(DecayTest, AnItemAlreadyOnItsWayOutIsNotDestroyedTwiceAndOthersStillGo) {
  Pantry p;
  const Entity eaten = p.berry(5, 1);
  const Entity other = p.berry(5, 2);
  p.world.destroy_entity(eaten);
  perishable_decay_system(p.world, 10);
  // The first berry was queued by destroy_entity before the run, so it leads; a second entry for
  // it would make three.
  EXPECT_EQ(p.destroyed(), (std::vector<Entity>{eaten, other}));
}

}  // namespace decay_test
}  // namespace ormela::systems
