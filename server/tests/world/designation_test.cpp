/*
 * Exercises work orders placed on entities: recording one, replacing it, clearing it, and deciding
 * which kinds an entity can take. An order is a component on the entity, and the tests read it
 * back from the store together with the world's dirty set, which must gain the entity when its
 * order changes. The fit test builds its own registry, because the answer depends on the entity's
 * definition as well as on its components.
 */
#include "world/designation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "world/game_world.hpp"

namespace ormela::world {
namespace designation_test {

// Empty registry: recording and clearing orders are tested here on entities that have no
// definition.
GameWorld make_world() { return GameWorld(registry::Registry{}, Events{}); }

TEST(DesignationTest, DesignatingRecordsKindAndOwnerReplacingAnEarlierOrderAndShowsIt) {
  GameWorld world = make_world();
  const Entity tree = world.store_entity(Position{1, 1, "a"});
  designate_entity(world, tree, DesignationKind::Chop, "ann");
  EXPECT_EQ(*world.ecs.get<Designated>(tree), (Designated{DesignationKind::Chop, "ann"}));
  EXPECT_TRUE(world.dirty.contains(tree));

  // Emptied so that the check below can only pass if the second order marks the entity again.
  world.dirty.clear();
  designate_entity(world, tree, DesignationKind::Haul, "bob");
  EXPECT_EQ(*world.ecs.get<Designated>(tree), (Designated{DesignationKind::Haul, "bob"}));
  EXPECT_TRUE(world.dirty.contains(tree));
}

TEST(DesignationTest, DesignatingAnEntityThatIsGoneAddsNothing) {
  GameWorld world = make_world();
  const Entity gone = world.store_entity(Position{1, 1, "a"});
  world.remove_entity_now(gone);
  // An order that looked at the slot alone would land on this entity, so both checks below are
  // made on it and not on the old handle.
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
  // Storing an entity does not mark it by itself, so a mark here could only come from the clearing
  // call.
  EXPECT_FALSE(world.dirty.contains(plain));
}

// What each kind of designation fits, over definitions with one section each: a kind fits only
// the definitions of its own work, a hauled thing must not be a pawn (by its definition or by being
// one), and an entity of an unknown type or without one fits nothing.
TEST(DesignationTest, EachKindFitsOnlyTheEntitiesThatCanTakeItsWork) {
  registry::Registry registry;
  // Builds a bare definition, lets the callback fill in the one section under test, and files it
  // under its id.
  auto add = [&](const std::string& id, auto&& with) {
    registry::EntityDef def;
    def.id = id;
    with(def);
    registry.entities.insert_or_assign(id, std::move(def));
  };
  add("Bush", [](registry::EntityDef& d) { d.harvestable = registry::HarvestableDef{5}; });
  add("Tree", [](registry::EntityDef& d) { d.choppable = registry::ChoppableDef{5}; });
  // Has yields but no choppable section, so either one alone must be enough for chopping.
  add("Stump", [](registry::EntityDef& d) { d.chop_yields = {registry::ItemCount{"Log", 1, std::nullopt}}; });
  add("Boulder", [](registry::EntityDef& d) { d.mineable = registry::MineableDef{8}; });
  add("Log", [](registry::EntityDef& d) { d.haulable = true; });
  add("Golem", [](registry::EntityDef& d) {
    d.haulable = true;
    d.is_pawn = true;
  });
  add("Bare", [](registry::EntityDef&) {});
  // The registry is moved into the world, so every definition has to be added before this line.
  GameWorld world(std::move(registry), Events{});
  auto of_type = [&](const char* type) { return world.store_entity(EntityType(type)); };
  // Its definition is an ordinary haulable one; only the pawn component rules it out, whereas
  // Golem is ruled out by its definition.
  const Entity carried_pawn = world.store_entity(EntityType("Log"), Pawn{});

  struct Case {
    const char* name;
    Entity entity;
    std::vector<DesignationKind> fits;
  };
  const Case cases[] = {
      {"harvestable", of_type("Bush"), {DesignationKind::Harvest}},
      {"choppable", of_type("Tree"), {DesignationKind::Chop}},
      {"chop yields only", of_type("Stump"), {DesignationKind::Chop}},
      {"mineable", of_type("Boulder"), {DesignationKind::Mine}},
      {"haulable", of_type("Log"), {DesignationKind::Haul}},
      {"haulable pawn kind", of_type("Golem"), {}},
      {"haulable kind on a pawn", carried_pawn, {}},
      {"no section", of_type("Bare"), {}},
      {"unknown type", of_type("Nothing"), {}},
      {"no type", world.store_entity(Position{1, 1, "a"}), {}},
  };
  for (const Case& c : cases) {
    // Asks all four kinds of each entity, so a kind missing from the row's list is checked as a
    // refusal. Bush, for example, must accept Harvest and refuse the other three.
    for (const DesignationKind kind :
         {DesignationKind::Harvest, DesignationKind::Haul, DesignationKind::Chop, DesignationKind::Mine}) {
      const bool expected = std::find(c.fits.begin(), c.fits.end(), kind) != c.fits.end();
      EXPECT_EQ(designation_fits(world, c.entity, kind), expected) << c.name << ", " << kind;
    }
  }
}

}  // namespace designation_test
}  // namespace ormela::world
