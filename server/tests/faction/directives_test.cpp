/*
 * Runs single directives against a small world and checks the returned work order, the changes
 * left in the world and the text logged. A test that runs a directive builds a DirectiveWorld,
 * fills in a DirectiveDef and calls run, which replaces w.log with the output of that run alone,
 * so a log check has to follow the run it belongs to. Zones, blueprints, queues and designations
 * stay in the world between runs. Several tests use this to repeat a directive and show that a
 * goal already met is not carried out again.
 */
#include "faction/directives.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "directive_fixture.hpp"
#include "faction/placement.hpp"
#include "world/game_world.hpp"

namespace ormela::faction {
namespace directives_test {

using namespace testing;
using world::Entity;
using world::Rect;
using world::testing::place;

// Every way a directive can be blocked leaves the world as it was and logs nothing.
TEST(DirectiveTest, BlockedReasonsChangeNothing) {
  struct Case {
    std::string name;
    registry::DirectiveDef directive;
    WorkOrder expected;
    // Rows that leave this out run on the fixture world as it is built.
    std::function<void(DirectiveWorld&)> setup = [](DirectiveWorld&) {};
  };
  // Builds a definition of the given kind and lets the row fill in the fields it needs, so that
  // the rest keep their defaults.
  auto with = [](std::string kind, auto&& fill) {
    registry::DirectiveDef d = directive_of(std::move(kind));
    fill(d);
    return d;
  };
  // A forestry zone does exist in the area here, but it belongs to bob, so the refusal must come
  // from the ownership check.
  auto bob_forestry = [](DirectiveWorld& w) {
    world::spawn_zone(w.world, kArea, 0, 0, 4, 4, ZoneType::Forestry, false, world::find_or_create_faction(w.world, "bob", "bob"));
  };
  // The expected label is the bare kind while the argument is missing, or while a zone type or
  // designation is not recognised. Otherwise it is "kind:argument", even for a building or recipe
  // that has no definition, as in "ensure_build:Castle". Names are matched with their case, so
  // "stockpile" and "chop" are refused.
  const std::vector<Case> cases = {
      {"unknown kind", directive_of("Ensure_zone"), blocked_by("Ensure_zone", "unknown directive kind 'Ensure_zone'")},
      {"zone without type", directive_of("ensure_zone"), blocked_by("ensure_zone", "missing/unknown zone_type")},
      {"zone type in small letters", with("ensure_zone", [](registry::DirectiveDef& d) { d.zone_type = "stockpile"; }),
       blocked_by("ensure_zone", "missing/unknown zone_type")},
      {"zone with no free place", with("ensure_zone", [](registry::DirectiveDef& d) { d.zone_type = "Haul"; }),
       blocked_by("ensure_zone:Haul", "No free placement"), [](DirectiveWorld& w) { w.flood(); }},
      {"zone in an area without a map", with("ensure_zone", [](registry::DirectiveDef& d) { d.zone_type = "Haul"; }),
       blocked_by("ensure_zone:Haul", "No free placement"), [](DirectiveWorld& w) { w.goal.area_id = "nowhere"; }},
      {"designation without kind", directive_of("ensure_designation"),
       blocked_by("ensure_designation", "missing/unknown designation")},
      {"designation kind in small letters",
       with("ensure_designation", [](registry::DirectiveDef& d) { d.designation = "chop"; }),
       blocked_by("ensure_designation", "missing/unknown designation")},
      {"build without building", directive_of("ensure_build"), blocked_by("ensure_build", "missing building")},
      {"build of no definition", with("ensure_build", [](registry::DirectiveDef& d) { d.building = "Castle"; }),
       blocked_by("ensure_build:Castle", "Unknown buildable: Castle")},
      {"build of a definition that is not buildable",
       with("ensure_build", [](registry::DirectiveDef& d) { d.building = "Rock"; }),
       blocked_by("ensure_build:Rock", "Unknown buildable: Rock")},
      {"build of a plant", with("ensure_build", [](registry::DirectiveDef& d) { d.building = "Hybrid"; }),
       blocked_by("ensure_build:Hybrid", "'Hybrid' is planted via the plant menu, not construction")},
      {"build with no free place", with("ensure_build", [](registry::DirectiveDef& d) { d.building = "Wall"; }),
       blocked_by("ensure_build:Wall", "No free placement"), [](DirectiveWorld& w) { w.flood(); }},
      {"craft without recipe", directive_of("ensure_craft"), blocked_by("ensure_craft", "missing recipe")},
      {"craft without a workshop", with("ensure_craft", [](registry::DirectiveDef& d) { d.recipe = "Plank"; }),
       blocked_by("ensure_craft:Plank", "no faction-owned Workbench in 'map_ana'")},
      {"craft where only another faction has the workshop",
       with("ensure_craft",
            [](registry::DirectiveDef& d) {
              // The row before leaves the workshop unset and is refused for want of a Workbench,
              // the default. Here Bench is asked for by name, and the only one added belongs to
              // bob.
              d.recipe = "Plank";
              d.workshop = "Bench";
            }),
       blocked_by("ensure_craft:Plank", "no faction-owned Bench in 'map_ana'"),
       [](DirectiveWorld& w) { place(w.world, "Bench", 5, 5, "bob"); }},
      {"craft of an unknown recipe",
       with("ensure_craft",
            [](registry::DirectiveDef& d) {
              // Ana owns a Bench in this row, so the recipe is the only thing left to refuse.
              d.recipe = "Cake";
              d.workshop = "Bench";
            }),
       blocked_by("ensure_craft:Cake", "Unknown recipe 'Cake'"),
       [](DirectiveWorld& w) { place(w.world, "Bench", 5, 5, "ana"); }},
      {"craft at a workshop without crafting state",
       with("ensure_craft",
            [](registry::DirectiveDef& d) {
              // The Bench is there and owned by ana but has lost its WorkshopState, so there is no
              // queue to put the recipe in.
              d.recipe = "Plank";
              d.workshop = "Bench";
            }),
       blocked_by("ensure_craft:Plank", "Entity has no workshop state"),
       [](DirectiveWorld& w) { w.world.ecs.remove<WorkshopState>(place(w.world, "Bench", 5, 5, "ana")); }},
      {"crop without plant", directive_of("ensure_crop"), blocked_by("ensure_crop", "missing plant")},
      {"crop in a forestry zone the faction lacks",
       with("ensure_crop",
            [](registry::DirectiveDef& d) {
              d.plant = "Sapling";
              d.placement = "in_forestry_zone";
            }),
       blocked_by("ensure_crop:Sapling", "no faction-owned Forestry zone (create it before ensure_crop)"),
       bob_forestry},
      {"crop in a harvest zone the faction lacks",
       with("ensure_crop",
            [](registry::DirectiveDef& d) {
              // This row has no setup, so no harvest zone is added for any owner.
              d.plant = "Sapling";
              d.placement = "in_harvest_zone";
            }),
       blocked_by("ensure_crop:Sapling", "no faction-owned Harvest zone (create it before ensure_crop)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DirectiveWorld w;
    c.setup(w);
    // The setup may itself mark entities, so the marks are cleared and the entities counted only
    // after it. What is checked below is then the effect of the run alone.
    w.world.dirty.clear();
    const std::size_t entities = w.world.ecs.size();
    EXPECT_EQ(w.run(c.directive, 3, 3), c.expected);
    EXPECT_EQ(w.world.ecs.size(), entities);
    EXPECT_TRUE(w.world.dirty.empty());
    EXPECT_EQ(w.log, "");
  }
}

// The first run lays a zone out and the second finds it again. Bob's Haul zone must neither
// satisfy ana's directive nor stand in the way of her own.
TEST(EnsureZoneTest, FindsTheFactionsZoneOrLaysOneOutBesideItsOtherZones) {
  DirectiveWorld w;
  const Entity bob = world::find_or_create_faction(w.world, "bob", "bob");
  world::spawn_zone(w.world, kArea, 4, 4, 2, 2, ZoneType::Stockpile, false, w.faction);
  world::spawn_zone(w.world, kArea, 2, 2, 2, 2, ZoneType::Haul, false, bob);  // not avoided
  registry::DirectiveDef haul = directive_of("ensure_zone");
  haul.zone_type = "Haul";
  // At (3, 3) the rect would cover x 3 to 4 and y 3 to 5, which takes in the stockpile's cell (4,
  // 4). At (2, 2) it covers x 2 to 3 and y 2 to 4, which overlaps only bob's zone.
  haul.size = U32Pair{2, 3};

  // The 2 x 3 rect at the anchor (3, 3) overlaps ana's stockpile; ring 1 starts at (2, 2).
  const WorkOrder made = w.run(haul, 3, 3);
  // The lookup gives the zone's string id and its rect. Bob's zone also starts at (2, 2) but is 2
  // x 2, so the height of 3 shows that ana's zone was found.
  const auto zone = faction_owned_zone(w.world, "ana", kArea, ZoneType::Haul);
  ASSERT_TRUE(zone.has_value());
  EXPECT_EQ(zone->second, (Rect{2, 2, 2, 3}));
  EXPECT_EQ(made, done_with("ensure_zone:Haul", zone->first));
  EXPECT_EQ(w.log, "[faction] 'ana' established Haul zone in 'map_ana' at (2, 2, 2, 3)\n");
  const Entity entity = w.world.entity_by_id(zone->first).value();
  EXPECT_EQ(*w.world.ecs.get<Zone>(entity), (Zone{ZoneType::Haul, 2, 3, false}));
  EXPECT_EQ(w.world.ecs.get<world::FactionMember>(entity)->faction, w.faction);
  EXPECT_TRUE(w.world.dirty.contains(entity));

  // Once there, the zone is found wherever it is, and nothing is made or logged.
  const std::size_t entities = w.world.ecs.size();
  // The anchor has moved to (9, 9), yet the same id comes back, because an existing zone is looked
  // for before a place is.
  EXPECT_EQ(w.run(haul, 9, 9), done_with("ensure_zone:Haul", zone->first));
  EXPECT_EQ(w.world.ecs.size(), entities);
  EXPECT_EQ(w.log, "");
}

// A zone that finds no room is refused pass after pass without being searched for again, and is
// laid out as soon as the map makes room for it.
TEST(EnsureZoneTest, AZoneWithNoRoomIsLaidOutOnceTheMapMakesRoom) {
  DirectiveWorld w;
  w.flood();
  registry::DirectiveDef haul = directive_of("ensure_zone");
  haul.zone_type = "Haul";
  haul.size = U32Pair{2, 2};
  const world::AreaCells* cells = w.world.cartographer.area_cells(kArea);
  for (const auto& [x, y] : {std::pair{3, 3}, std::pair{9, 0}}) {
    EXPECT_EQ(w.run(haul, x, y), blocked_by("ensure_zone:Haul", "No free placement"));
    // The count is still 1 after the second anchor, so a miss is kept per map version and not once
    // for each anchor.
    EXPECT_EQ(cells->placement_misses.size(cells->map_version), 1U);
  }

  // These four cells make exactly one 2 x 2 opening, x 7 to 8 and y 8 to 9, in a map that is
  // otherwise water. The change of tiles must also stop the recorded miss from refusing the next
  // run.
  for (const auto& [x, y] : {std::pair{7, 8}, std::pair{8, 8}, std::pair{7, 9}, std::pair{8, 9}}) {
    w.world.cartographer.set_tile(kArea, x, y, TileKind::Grass);
  }
  // The anchor (3, 3) was refused above and lies well away from the opening, so the search has to
  // reach outwards to (7, 8).
  const WorkOrder made = w.run(haul, 3, 3);
  const auto zone = faction_owned_zone(w.world, "ana", kArea, ZoneType::Haul);
  ASSERT_TRUE(zone.has_value());
  EXPECT_EQ(zone->second, (Rect{7, 8, 2, 2}));
  EXPECT_EQ(made, done_with("ensure_zone:Haul", zone->first));
}

TEST(EnsureZoneTest, MapWideCoversTheWholeMap) {
  DirectiveWorld w;
  w.flood();  // not searched, so not refused
  registry::DirectiveDef forestry = directive_of("ensure_zone");
  forestry.zone_type = "Forestry";
  // With this placement the rect is the whole 12 x 12 map from (0, 0), so the anchor (3, 3) passed
  // below has no effect.
  forestry.placement = "map_wide";
  const WorkOrder made = w.run(forestry, 3, 3);
  const auto zone = faction_owned_zone(w.world, "ana", kArea, ZoneType::Forestry);
  ASSERT_TRUE(zone.has_value());
  EXPECT_EQ(zone->second, (Rect{0, 0, 12, 12}));
  EXPECT_EQ(made, done_with("ensure_zone:Forestry", zone->first));
  EXPECT_EQ(w.log, "[faction] 'ana' established Forestry zone in 'map_ana' at (0, 0, 12, 12)\n");
}

TEST(EnsureBuildTest, PlacesTheBlueprintOnceByTheBuildingsFootprint) {
  DirectiveWorld w;
  // A 2 x 1 wall does not fit at the anchor (4, 4): its second cell is blocked.
  w.world.cartographer.set_blocking(kArea, 5, 4, true);
  // The zone covers (2, 3) to (4, 3). A wall two cells wide at (4, 3) would still touch it with
  // its first cell, while one at (5, 3) covers x 5 to 6 and clears it. The blocked cell (5, 4) is
  // a row below and does not matter there.
  world::spawn_zone(w.world, kArea, 2, 3, 3, 1, ZoneType::Stockpile, false, w.faction);
  registry::DirectiveDef wall = directive_of("ensure_build");
  wall.building = "Wall";

  const WorkOrder made = w.run(wall, 4, 4);
  const std::vector<Entity> blueprints = w.world.ecs.collect<UnderConstruction>();
  ASSERT_EQ(blueprints.size(), 1u);
  // Ring 1: (3, 3) and (4, 3) overlap the stockpile; (5, 3) is free.
  EXPECT_EQ(*w.world.ecs.get<Position>(blueprints[0]), (Position{5, 3, std::string(kArea)}));
  // The detail of the order is the string id of the new blueprint, not its position.
  EXPECT_EQ(made, done_with("ensure_build:Wall", w.world.get_string_id(blueprints[0]).value()));
  EXPECT_EQ(w.log, "[faction] 'ana' placed Wall blueprint at (5,3) in 'map_ana'\n");
  EXPECT_EQ(w.world.ecs.get<Owner>(blueprints[0])->id, "ana");

  // The blueprint counts as the building: nothing more is placed.
  EXPECT_EQ(w.run(wall, 4, 4), done_with("ensure_build:Wall", "already exists"));
  EXPECT_EQ(w.world.ecs.collect<UnderConstruction>().size(), 1u);
  EXPECT_EQ(w.log, "");
}

TEST(EnsureCraftTest, QueuesTheRecipeOnceAtTheFactionsWorkshop) {
  DirectiveWorld w;
  const Entity bench = place(w.world, "Bench", 5, 5, "ana");
  registry::DirectiveDef plank = directive_of("ensure_craft");
  plank.recipe = "Plank";
  plank.workshop = "Bench";

  // The same directive runs twice on one world: the first run queues the recipe and the second
  // must find it there and add nothing.
  EXPECT_EQ(w.run(plank), done_with("ensure_craft:Plank", "queued"));
  EXPECT_EQ(w.run(plank), done_with("ensure_craft:Plank", "already queued"));
  EXPECT_EQ(w.world.ecs.get<WorkshopState>(bench)->queue, std::vector<std::string>{"Plank"});
  // The Workshop component carries its own count of the queue, which has to stay in step with the
  // list in WorkshopState.
  EXPECT_EQ(w.world.ecs.get<Workshop>(bench)->queue_count, 1u);
  EXPECT_EQ(w.log, "");
}

// The gate stops ensure_designation and ensure_craft only when it is absent or "until_satisfied"
// and the directive has sensors that are all met.
TEST(GateTest, OnlyMetSensorsUnderTheDefaultGateStopADirective) {
  struct Case {
    std::optional<std::string> gate;
    std::optional<CombinedSensorResult> sensors;
    bool stops;
  };
  // The gate text is compared exactly, so "Until_satisfied" does not stop anything. Sensors that
  // are absent count as not met, even under the default gate.
  const std::vector<Case> cases = {
      {std::nullopt, sensors_met(true), true},   {"until_satisfied", sensors_met(true), true},
      {std::nullopt, sensors_met(false), false}, {"always", sensors_met(true), false},
      {"Until_satisfied", sensors_met(true), false}, {std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gate.value_or("(none)") + (c.sensors ? (c.sensors->satisfied ? " met" : " unmet") : " none"));
    DirectiveWorld w;
    const Entity bench = place(w.world, "Bench", 5, 5, "ana");
    // The tree is one cell from the anchor (0, 0), well in range, so only the gate can keep it
    // from being designated.
    const Entity tree = w.world.spawn_raw(Position{1, 1, std::string(kArea)}, Choppable{10}).first;
    registry::DirectiveDef craft = directive_of("ensure_craft");
    craft.recipe = "Plank";
    craft.workshop = "Bench";
    craft.gate = c.gate;
    registry::DirectiveDef chop = directive_of("ensure_designation");
    chop.designation = "Chop";
    chop.gate = c.gate;

    // Both directives run in the same world, but one touches only the bench and the other only the
    // tree, so neither affects the other's result. A stopped directive is still reported as done,
    // with the detail "satisfied".
    EXPECT_EQ(w.run(craft, 0, 0, c.sensors), done_with("ensure_craft:Plank", c.stops ? "satisfied" : "queued"));
    EXPECT_EQ(w.world.ecs.get<WorkshopState>(bench)->queue.size(), c.stops ? 0u : 1u);
    EXPECT_EQ(w.run(chop, 0, 0, c.sensors),
              done_with("ensure_designation:Chop", c.stops ? "satisfied" : "+1 this pass (cap 6)"));
    EXPECT_EQ(w.world.ecs.has<Designated>(tree), !c.stops);
  }
}

TEST(EnsureDesignationTest, NearestUndesignatedTargetsInRangeUpToTheCap) {
  DirectiveWorld w;
  // The fixture's own map is 12 x 12, too small to hold a target 13 cells from the anchor.
  w.world.cartographer.create_map("map_big", 40, 40);
  w.goal.area_id = "map_big";
  auto tree = [&](std::int32_t x, std::int32_t y) {
    return w.world.spawn_raw(Position{x, y, "map_big"}, Choppable{10}).first;
  };
  auto rock = [&](std::int32_t x, std::int32_t y) {
    return w.world.spawn_raw(Position{x, y, "map_big"}, Mineable{10}).first;
  };
  // Anchor (20, 20), radius 12.
  const Entity far_diagonal = tree(32, 32);  // distance 12: in range
  const Entity out_of_range = tree(33, 20);  // distance 13
  const Entity near_b = tree(21, 19);        // distance 1
  const Entity near_a = tree(19, 21);        // distance 1, later in store order
  const Entity taken = tree(20, 21);
  // This tree is only 1 cell away but already carries bob's designation. It must not use up the
  // cap, and its owner must not change.
  w.world.ecs.insert(taken, Designated{DesignationKind::Chop, "bob"});
  const Entity mid = tree(23, 20);  // distance 3
  // The rock is 2 cells away, nearer than the tree at distance 3, so a Chop pass that ignored the
  // kind of target would take it first.
  const Entity stone = rock(20, 22);
  // This tree has the anchor's coordinates but stands in the other map, so only the area can rule
  // it out.
  const Entity elsewhere = w.world.spawn_raw(Position{20, 20, std::string(kArea)}, Choppable{10}).first;

  registry::DirectiveDef chop = directive_of("ensure_designation");
  chop.designation = "Chop";
  // Four trees qualify, at distances 1, 1, 3 and 12. With a cap of 2 the first pass takes the two
  // nearest, the second takes the other two and the third finds nothing left.
  chop.max_targets = 2;
  EXPECT_EQ(w.run(chop, 20, 20), done_with("ensure_designation:Chop", "+2 this pass (cap 2)"));
  EXPECT_EQ(w.log, "[faction] 'ana' designated 2 Chop targets near camp in 'map_big'\n");
  // Equally near targets keep store order.
  EXPECT_EQ(*w.world.ecs.get<Designated>(near_b), (Designated{DesignationKind::Chop, "ana"}));
  EXPECT_TRUE(w.world.ecs.has<Designated>(near_a));
  EXPECT_FALSE(w.world.ecs.has<Designated>(mid));
  EXPECT_TRUE(w.world.dirty.contains(near_b));

  // The cap limits one pass and not the total: designated trees drop out of the candidates, so the
  // same directive moves on to the next nearest.
  EXPECT_EQ(w.run(chop, 20, 20), done_with("ensure_designation:Chop", "+2 this pass (cap 2)"));
  EXPECT_TRUE(w.world.ecs.has<Designated>(mid));
  EXPECT_TRUE(w.world.ecs.has<Designated>(far_diagonal));
  EXPECT_EQ(w.run(chop, 20, 20), done_with("ensure_designation:Chop", "+0 this pass (cap 2)"));
  EXPECT_EQ(w.log, "");
  EXPECT_FALSE(w.world.ecs.has<Designated>(out_of_range));
  EXPECT_FALSE(w.world.ecs.has<Designated>(stone));
  EXPECT_FALSE(w.world.ecs.has<Designated>(elsewhere));
  EXPECT_EQ(w.world.ecs.get<Designated>(taken)->owner_id, "bob");

  registry::DirectiveDef mine = directive_of("ensure_designation");
  mine.designation = "Mine";
  // Without max_targets the cap is 6, and the rock is the only mineable target near the anchor.
  EXPECT_EQ(w.run(mine, 20, 20), done_with("ensure_designation:Mine", "+1 this pass (cap 6)"));
  EXPECT_EQ(w.world.ecs.get<Designated>(stone)->kind, DesignationKind::Mine);

  // Harvest and haul designations have no targets of their own.
  for (std::string kind : {"Harvest", "Haul"}) {
    registry::DirectiveDef d = directive_of("ensure_designation");
    d.designation = kind;
    // Both kinds are accepted and reported as done, so having no targets is not a reason to be
    // blocked.
    EXPECT_EQ(w.run(d, 20, 20), done_with("ensure_designation:" + kind, "+0 this pass (cap 6)"));
    EXPECT_EQ(w.log, "");
  }
}

TEST(EnsureDesignationTest, RadiusIsTheChebyshevDistance) {
  // x and y are measured from a centre at (0, 0).
  struct Case {
    std::int32_t x, y, radius;
    bool within;
  };
  // The distance is the larger of the two axis differences, so (12, 12) is inside radius 12
  // although the straight line is about 17. A radius of 0 holds the centre alone and a negative
  // one holds nothing. In the last row the distance is 2147483648, one more than the radius and
  // more than 32 bits can hold, so the difference needs a wider type.
  const std::vector<Case> cases = {
      {12, 12, 12, true}, {13, 0, 12, false}, {-12, 5, 12, true}, {0, 0, 0, true}, {0, 0, -1, false},
      {std::numeric_limits<std::int32_t>::min(), 0, std::numeric_limits<std::int32_t>::max(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(within_radius(c.x, c.y, 0, 0, c.radius), c.within);
  }
  // Near the upper limit the difference is just 3, so the point is within radius 3 even though
  // both coordinates are close to the largest 32-bit value.
  EXPECT_TRUE(within_radius(std::numeric_limits<std::int32_t>::max(), 0, std::numeric_limits<std::int32_t>::max() - 3,
                            0, 3));
}

}  // namespace directives_test
}  // namespace ormela::faction
