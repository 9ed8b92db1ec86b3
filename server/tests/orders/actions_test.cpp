/*
 * Places zones, blueprints and planting sites through the order functions, then cancels some of
 * them, and compares what the world holds with what the order answered. Most tests run an order
 * inside stderr_of, which hands back the text written to stderr, and then find the new entity by
 * collecting its marker component or by looking up the id returned. Refusals are compared by their
 * full text and by entity counts that must not move. The cancel tests first place their targets
 * with the same create functions, because cancelling takes the id of an entity that already
 * exists.
 */
#include "orders/actions.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "world/faction_member.hpp"
#include "../support/world_lists.hpp"
#include "interior_layout.hpp"
#include "world/job_model.hpp"
#include "orders_fixture.hpp"

namespace ormela::orders {
namespace actions_test {

using namespace world::testing;
using world::Refused;
using world::SpawnContext;

// The faction is an entity too but does not count here, so zero still means "nothing placed" in
// tests that make a faction beforehand. The plain entity count would already include it.
std::size_t count_with_entity_type(GameWorld& world) { return world.ecs.count<EntityType>(); }

// Gives the refusal text, or an empty string when the order went through. A comparison with a
// non-empty text therefore also fails on an unexpected success.
std::string refusal(const Result<Done>& result) {
  // get_if takes the address and answers null when the result holds something else, where std::get
  // would throw and end the test.
  const Refused* r = std::get_if<Refused>(&result);
  return r != nullptr ? r->message : std::string();
}

// A layout of `height` rows of `width` floor cells, with one wall strictly inside.
InteriorLayout layout_with_inner_wall(std::uint32_t width, std::uint32_t height) {
  // The rows are the outer index of walls, so height gives the number of rows and width the length
  // of each.
  InteriorLayout layout = default_interior_layout(width, height);
  // Index 2 exists only from three rows and three columns up, and has a cell on every side only
  // from four up. The callers pass 8 by 10.
  layout.walls[2][2] = true;
  return layout;
}

// The zone starts at a negative x and is not square, so a lost sign or swapped width and height
// would show up in both the log line and the components.
TEST(ZoneActionTest, CreateZoneSpawnsAnOwnedZoneAndCreatesTheFactionOnFirstUse) {
  GameWorld world = orders_world();
  // Without this check the test could not tell a faction made by the order from one that was there
  // before.
  ASSERT_FALSE(world.entity_by_id("ana").has_value());
  const std::string log = stderr_of(
      [&] { create_zone(world, "ana", kArea, -3, 4, 5, 6, ZoneType::Forestry, true); });
  EXPECT_EQ(log, "[game] Zone 'Forestry' created at (-3,4) 5x6 in 'map_ana' (replant=true)\n");

  const std::optional<Entity> faction = world.entity_by_id("ana");
  ASSERT_TRUE(faction.has_value());
  ASSERT_TRUE(world.ecs.has<Faction>(*faction));
  // The zone is looked up by its component, and the size check below keeps zones[0] from reading
  // an empty vector.
  const std::vector<Entity> zones = world.ecs.collect<Zone>();
  ASSERT_EQ(zones.size(), 1u);
  const Entity zone = zones[0];
  EXPECT_EQ(*world.ecs.get<Zone>(zone), (Zone{ZoneType::Forestry, 5, 6, true}));
  EXPECT_EQ(*world.ecs.get<Position>(zone), (Position{-3, 4, std::string(kArea)}));
  EXPECT_EQ(world.ecs.get<Owner>(zone)->id, "ana");
  // Ownership is stored twice: Owner holds the player's name, while FactionMember holds the
  // faction entity. Both have to point at the same faction.
  EXPECT_EQ(world.ecs.get<world::FactionMember>(zone)->faction, *faction);
  // The order must put the new zone in the dirty set itself; nothing else in this test does so.
  EXPECT_TRUE(world.dirty.contains(zone));
  EXPECT_TRUE(testing_support::listed(world.entities_in_area(kArea), zone));
  EXPECT_FALSE(world.tile_occupied(kArea, -3, 4)) << "zones do not count in tile occupancy";

  // A second zone reuses the faction.
  stderr_of([&] { create_zone(world, "ana", kArea, 0, 0, 1, 1, ZoneType::Haul, false); });
  // Two zones now exist for "ana", yet there is still one faction: find it first, make it only
  // when it is missing.
  EXPECT_EQ(world.ecs.count<Faction>(), 1u);
}

// The area name here contains a real line feed. The log must show it as a backslash and an "n", so
// that one order stays on one line of output.
TEST(ZoneActionTest, CreateZoneLogsEveryZoneTypeByNameAndEscapesTheArea) {
  const std::vector<std::pair<ZoneType, std::string>> cases = {
      {ZoneType::Harvest, "Harvest"}, {ZoneType::Haul, "Haul"}, {ZoneType::Stockpile, "Stockpile"},
      {ZoneType::Forestry, "Forestry"}};
  for (const auto& [type, name] : cases) {
    // Each type gets its own world, so no faction or zone from the case before can affect the
    // next.
    GameWorld world = orders_world();
    const std::string log = stderr_of([&] { create_zone(world, "ana", "a\nb", 1, 2, 3, 4, type, false); });
    EXPECT_EQ(log, "[game] Zone '" + name + "' created at (1,2) 3x4 in 'a\\nb' (replant=false)\n");
  }
}

// Forestry is chosen because a player's zone of that type can carry the replant flag. The faction
// variant takes no such argument and stores false, and it writes no log line.
TEST(ZoneActionTest, FactionZoneNeverReplantsAndAnswersItsId) {
  GameWorld world = orders_world();
  const Entity faction = world::find_or_create_faction(world, "npc", "npc");
  // Declared outside the lambda because stderr_of returns the captured text, leaving the id no
  // other way out.
  std::string id;
  const std::string log =
      stderr_of([&] { id = create_faction_zone(world, faction, kArea, 1, 1, 4, 4, ZoneType::Forestry); });
  EXPECT_EQ(log, "");
  // Looking the id up shows that the answer is a registered id and not just some text.
  const std::optional<Entity> zone = world.entity_by_id(id);
  ASSERT_TRUE(zone.has_value());
  EXPECT_EQ(*world.ecs.get<Zone>(*zone), (Zone{ZoneType::Forestry, 4, 4, false}));
  EXPECT_EQ(world.ecs.get<Owner>(*zone)->id, "npc");
}

// An unknown building is refused before its layout is looked at: "Nope" gives the same text with
// and without a layout that would fit a Bench.
TEST(ConstructionActionTest, RefusalsComeInOrderAndChangeNothing) {
  struct Case {
    // What the player sends along; nullopt means that no layout was drawn.
    std::string building;
    std::optional<InteriorLayout> layout;
    std::string expected;
  };
  // The Bench interior is 8 by 10, so 3 by 3 is far off and 8 by 9 misses by a single row. Their
  // expected texts are taken from the validator itself, which ties the order to passing its
  // message on unchanged, whatever the wording. The dereference relies on the validator objecting
  // to both layouts.
  const std::vector<Case> cases = {
      {"Nope", std::nullopt, "Unknown buildable: Nope"},
      {"Nope", default_interior_layout(8, 10), "Unknown buildable: Nope"},
      {"Hybrid", std::nullopt, "'Hybrid' is planted via the plant menu, not construction"},
      {"Sapling", std::nullopt, "'Sapling' is planted via the plant menu, not construction"},
      {"Rock", std::nullopt, "Unknown buildable: Rock"},
      {"Wall", default_interior_layout(8, 10), "Interior layout is only for buildings with an interior"},
      {"Bench", default_interior_layout(3, 3), *validate_interior_layout(default_interior_layout(3, 3), 8, 10)},
      {"Bench", default_interior_layout(8, 9), *validate_interior_layout(default_interior_layout(8, 9), 8, 10)},
  };
  for (const Case& c : cases) {
    GameWorld world = orders_world();
    // Taken after the world is set up, so entities the fixture may have put there do not matter;
    // only growth counts.
    const std::size_t before = world.ecs.size();
    std::string log;
    Result<Done> result;
    log = stderr_of([&] { result = create_construction(world, "ana", kArea, c.building, 2, 3, c.layout); });
    EXPECT_EQ(refusal(result), c.expected) << c.building;
    // refusal() gives an empty string on success, so an empty expected text would let an accepted
    // order pass unnoticed.
    EXPECT_FALSE(c.expected.empty());
    EXPECT_EQ(world.ecs.size(), before) << c.building << ": nothing spawned, no faction made";
    EXPECT_EQ(log, "");
  }
}

// Covers the three ways a layout is settled: none sent for a building with an interior gives the
// default, a sent one is kept as it is, and a building without an interior gets none.
TEST(ConstructionActionTest, BlueprintCarriesItsLayoutMaterialsNameAndSprite) {
  struct Case {
    std::string building;
    std::optional<InteriorLayout> sent;
    std::optional<InteriorLayout> expected_layout;
    std::vector<MaterialCount> expected_needed;
  };
  InteriorLayout default_layout = default_interior_layout(8, 10);
  // Ten rows of eight cells, with the door at x 4 in row 9, the last row. The cases below build on
  // this shape, so a changed default stops the test here with a clear cause.
  ASSERT_EQ(default_layout.walls.size(), 10u);
  ASSERT_EQ(default_layout.walls[0].size(), 8u);
  ASSERT_EQ(default_layout.door_x, 4u);
  ASSERT_EQ(default_layout.door_y, 9u);
  // Only the layout differs between the two Bench cases. The materials are the same, so a custom
  // inner wall adds nothing to what must be brought.
  const std::vector<Case> cases = {
      {"Bench", std::nullopt, default_layout, {{EntityType("Log"), 2}, {EntityType("Stone"), 1}}},
      {"Bench", layout_with_inner_wall(8, 10), layout_with_inner_wall(8, 10),
       {{EntityType("Log"), 2}, {EntityType("Stone"), 1}}},
      {"Wall", std::nullopt, std::nullopt, {{EntityType("Stone"), 1}}},
  };
  for (const Case& c : cases) {
    GameWorld world = orders_world();
    Result<Done> result;
    const std::string log =
        stderr_of([&] { result = create_construction(world, "ana", kArea, c.building, 2, 3, c.sent); });
    ASSERT_TRUE(std::holds_alternative<Done>(result)) << refusal(result);
    EXPECT_EQ(log, "[game] Blueprint '" + c.building + "' placed at (2,3) in 'map_ana'\n");

    // Each case has its own world, so the one blueprint found must be the one just placed.
    const std::vector<Entity> blueprints = world.ecs.collect<UnderConstruction>();
    ASSERT_EQ(blueprints.size(), 1u);
    const Entity b = blueprints[0];
    // A new blueprint starts at 0.0 and still needs its full list of materials.
    EXPECT_EQ(*world.ecs.get<UnderConstruction>(b), (UnderConstruction{0.0, c.expected_needed}));
    // Bench and Wall share these values, and so does the planting site tested further down: the
    // look belongs to the unfinished state, not to the building.
    EXPECT_EQ(*world.ecs.get<Render>(b), (Render{28, 2, 2, 1, 6}));
    // The first name carries the " (building)" suffix for display, while the second keeps the
    // plain name.
    EXPECT_EQ(*world.ecs.get<Name>(b), (Name{c.building + " name (building)", c.building + " name", ""}));
    EXPECT_EQ(world.ecs.get<EntityType>(b)->as_str(), c.building);
    EXPECT_EQ(world.ecs.get<Owner>(b)->id, "ana");
    EXPECT_EQ(*world.ecs.get<Position>(b), (Position{2, 3, std::string(kArea)}));
    EXPECT_FALSE(world.ecs.has<Workshop>(b)) << "a blueprint does not work yet";
    // get answers null when the component is missing. Turning that into an empty optional lets one
    // comparison cover both "this layout" and "no layout at all".
    const InteriorLayout* layout = world.ecs.get<InteriorLayout>(b);
    EXPECT_EQ(layout != nullptr ? std::optional<InteriorLayout>(*layout) : std::nullopt, c.expected_layout);
    EXPECT_TRUE(world.dirty.contains(b));
    EXPECT_TRUE(world.entity_by_id("ana").has_value()) << "the faction exists once a blueprint is placed";
  }
}

// A handler returns nothing; it answers by setting a flag in the payload it was given. get_if
// leaves a payload of another kind untouched.
void reject_every_layout(GameWorld&, Entity, world::Payload& payload) {
  if (auto* data = payload.get_if<world::ValidateInteriorLayoutData>()) data->rejected = true;
}

// The layout event is raised once the blueprint has been spawned, so a veto cannot simply skip the
// spawn. The order answers with a refusal, and the entity stays in the world, marked for
// destruction.
TEST(ConstructionActionTest, AHandlerCanVetoTheLayoutAfterTheSpawn) {
  world::Events events;
  // The handler has to be registered before the next line moves the events into the world.
  events.on(world::Event::validate_interior_layout, "Veto", &reject_every_layout);
  GameWorld world = orders_world(std::move(events));

  Result<Done> result;
  const std::string log =
      stderr_of([&] { result = create_construction(world, "ana", kArea, "Bench", 1, 1, std::nullopt); });
  EXPECT_EQ(refusal(result), "Interior layout rejected");
  // The "placed" line is not written for a vetoed blueprint, although the entity was spawned.
  EXPECT_EQ(log, "");
  const std::vector<Entity> blueprints = world.ecs.collect<UnderConstruction>();
  ASSERT_EQ(blueprints.size(), 1u) << "the blueprint leaves with the next broadcast";
  EXPECT_TRUE(destroy_requested(world, blueprints[0]));

  // A building without an interior raises no event, so the veto does not reach it.
  EXPECT_TRUE(std::holds_alternative<Done>(create_construction(world, "ana", kArea, "Wall", 1, 1, std::nullopt)));
}

// The faction variant has no layout parameter and answers the new id instead of Done. It shares
// the refusal texts with the player's order but stays silent on success.
TEST(ConstructionActionTest, FactionConstructionAnswersTheIdAndNeverTakesALayout) {
  GameWorld world = orders_world();
  // The order takes the faction as an entity, so the faction has to exist first.
  const Entity faction = world::find_or_create_faction(world, "npc", "npc");

  const std::vector<std::pair<std::string, std::string>> refusals = {
      {"Nope", "Unknown buildable: Nope"},
      {"Hybrid", "'Hybrid' is planted via the plant menu, not construction"},
      {"Rock", "Unknown buildable: Rock"}};
  for (const auto& [building, text] : refusals) {
    Result<std::string> r = create_faction_construction(world, faction, kArea, building, 0, 0);
    ASSERT_TRUE(std::holds_alternative<Refused>(r)) << building;
    EXPECT_EQ(std::get<Refused>(r).message, text);
  }
  // Counted by type because the faction made above is itself an entity.
  EXPECT_EQ(count_with_entity_type(world), 0u);

  Result<std::string> made;
  const std::string log = stderr_of([&] { made = create_faction_construction(world, faction, kArea, "Bench", 5, 6); });
  EXPECT_EQ(log, "");
  ASSERT_TRUE(std::holds_alternative<std::string>(made));
  const std::optional<Entity> b = world.entity_by_id(std::get<std::string>(made));
  ASSERT_TRUE(b.has_value());
  // Bench is the building that gets a default layout when a player places it, so its absence here
  // comes from the faction path, not from the building.
  EXPECT_FALSE(world.ecs.has<InteriorLayout>(*b));
  EXPECT_EQ(world.ecs.get<Name>(*b)->full, "Bench name (building)");
  EXPECT_EQ(world.ecs.get<Render>(*b)->sprite_x, kBlueprintSpriteX);
  EXPECT_EQ(world.ecs.get<Owner>(*b)->id, "npc");
  // Two entries, Log and Stone, the same two materials as in the player's blueprint of a Bench.
  EXPECT_EQ(world.ecs.get<UnderConstruction>(*b)->needed.size(), 2u);
  EXPECT_TRUE(world.dirty.contains(*b));
}

// A building whose outside door or portal cell would lie off the map could never be entered nor
// its portal used: placing it is refused, by a player and by a faction alike, at every edge of
// the map; one cell further in, it is placed.
TEST(ConstructionActionTest, ABuildingWhoseDoorOrPortalCellWouldLieOffTheMapIsRefused) {
  // The largest 32-bit value, 2147483647. Adding it to itself gives 4294967294, which only a wider
  // type can hold; in 32 bits the sum would not fit, and the cell named in the refusal would be
  // wrong.
  constexpr std::int32_t kFar = std::numeric_limits<std::int32_t>::max();
  struct Case {
    const char* what;
    bool interior;      // a door at `offset`, else a portal
    I32Pair offset;
    I32Pair refused_at;  // placed here, the cell lies off the 12 x 12 map
    const char* text;
    I32Pair placed_at;  // one cell further in
  };
  // The cell tested is the position plus the offset, and a 12 by 12 map has cells 0 to 11. In the
  // first case (4,9) plus (1,3) gives (5,12), one row too low; from (4,8) it gives (5,11), the
  // last row, and is accepted. At the top, (4,0) plus (1,-1) gives (5,-1), and from (4,1) it gives
  // (5,0).
  const std::vector<Case> cases = {
      {"door below the bottom edge", true, {1, 3}, {4, 9}, "Door cell (5,12) lies outside the map", {4, 8}},
      {"door above the top edge", true, {1, -1}, {4, 0}, "Door cell (5,-1) lies outside the map", {4, 1}},
      {"door left of the left edge", true, {-1, 1}, {0, 4}, "Door cell (-1,5) lies outside the map", {1, 4}},
      {"door right of the right edge", true, {3, 1}, {9, 4}, "Door cell (12,5) lies outside the map", {8, 4}},
      {"portal right of the right edge", false, {1, 0}, {11, 4}, "Portal cell (12,4) lies outside the map", {10, 4}},
      {"portal above the top edge", false, {0, -1}, {3, 0}, "Portal cell (3,-1) lies outside the map", {3, 1}},
      {"an offset past the 32-bit range", true, {kFar, 0}, {kFar, 4}, "Door cell (4294967294,4) lies outside the map",
       {-kFar + 5, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    registry::Registry registry = orders_registry();
    registry::EntityDef hut = def_base("Hut");
    hut.blocking = true;
    // With rows and columns 0 to 2, the door offsets in the table, such as (1,3) or (-1,1), lie
    // just outside the footprint. The building can thus fit on the map while its door cell does
    // not.
    hut.size = U32Pair{3, 3};
    hut.buildable = registry::BuildableDef{{}, 10.0, c.interior, std::nullopt, std::nullopt, std::nullopt, false};
    // Just one of the two offsets is set, so each case can be refused for only one reason and the
    // text names the right kind of cell.
    if (c.interior) {
      hut.buildable->door_offset = c.offset;
    } else {
      hut.buildable->portal_offset = c.offset;
    }
    // The definition must be complete by now: the registry is moved into the world on the next
    // line, and later edits to this variable would not reach it.
    registry.entities.insert_or_assign("Hut", hut);
    GameWorld world(std::move(registry), world::Events{});
    // The map gives the order its edges to compare against, so it has to exist before anything is
    // placed.
    world.cartographer.create_map(kArea, kMapSide, kMapSide);
    // Made before the count is taken, as it is an entity of its own. The player below goes by the
    // same name, so both orders act for one faction.
    const Entity faction = world::find_or_create_faction(world, "npc", "npc");
    const std::size_t before = world.ecs.size();

    Result<Done> by_player;
    const std::string log = stderr_of([&] {
      by_player =
          create_construction(world, "npc", kArea, "Hut", c.refused_at.first, c.refused_at.second, std::nullopt);
    });
    EXPECT_EQ(refusal(by_player), c.text);
    EXPECT_EQ(log, "");
    const Result<std::string> by_faction =
        create_faction_construction(world, faction, kArea, "Hut", c.refused_at.first, c.refused_at.second);
    ASSERT_TRUE(std::holds_alternative<Refused>(by_faction));
    EXPECT_EQ(std::get<Refused>(by_faction).message, c.text);
    EXPECT_EQ(world.ecs.size(), before) << "nothing placed";

    // The position that would bring this door to x 5 is itself billions of cells to the left of
    // the map, so placed_at is never used for this case.
    if (std::string_view(c.what).starts_with("an offset")) continue;  // no cell further in lies on the map
    stderr_of([&] {
      EXPECT_TRUE(std::holds_alternative<Done>(
          create_construction(world, "npc", kArea, "Hut", c.placed_at.first, c.placed_at.second, std::nullopt)));
    });
    // The player's hut was placed at the same position just before; the faction's order is
    // accepted there all the same.
    EXPECT_TRUE(std::holds_alternative<std::string>(
        create_faction_construction(world, faction, kArea, "Hut", c.placed_at.first, c.placed_at.second)));
  }
}

// Mirrors the construction refusals from the other side: a building is sent to construction, just
// as a plant there is sent to the plant menu. "Hybrid" is turned away by both orders, each
// pointing to the other.
TEST(PlantingActionTest, RefusalsAndThePlantedSite) {
  GameWorld world = orders_world();
  const Entity faction = world::find_or_create_faction(world, "ana", "ana");
  const std::vector<std::pair<std::string, std::string>> refusals = {
      {"Nope", "Unknown plant: Nope"},
      {"Hybrid", "'Hybrid' is built via construction, not planting"},
      {"Bench", "'Bench' is built via construction, not planting"},
      {"Rock", "Unknown plant: Rock"}};
  for (const auto& [plant, text] : refusals) {
    EXPECT_EQ(refusal(create_planting(world, faction, kArea, plant, 0, 0)), text);
  }
  // The four refusals share one world, so this single check covers them all. The faction made
  // above does not count.
  EXPECT_EQ(count_with_entity_type(world), 0u);

  Result<Done> made;
  const std::string log = stderr_of([&] { made = create_planting(world, faction, kArea, "Sapling", 7, 8); });
  ASSERT_TRUE(std::holds_alternative<Done>(made));
  EXPECT_EQ(log, "[game] Planting 'Sapling' at (7,8) in 'map_ana'\n");
  const std::vector<Entity> sites = world.ecs.collect<BeingPlanted>();
  ASSERT_EQ(sites.size(), 1u);
  const Entity s = sites[0];
  // The site waits for one Seed and starts at 0.0, in the same way as a blueprint waits for its
  // materials.
  EXPECT_EQ(*world.ecs.get<BeingPlanted>(s), (BeingPlanted{0.0, {{EntityType("Seed"), 1}}}));
  EXPECT_EQ(*world.ecs.get<Name>(s), (Name{"Sapling name (planting)", "Sapling name", ""}));
  EXPECT_EQ(*world.ecs.get<Render>(s), (Render{28, 2, 2, 1, 6}));
  EXPECT_EQ(world.ecs.get<Owner>(s)->id, "ana");
  EXPECT_FALSE(world.ecs.has<Growable>(s)) << "a site grows only once it is planted";
  EXPECT_TRUE(world.dirty.contains(s));
}

// A pawn of "ana" working on `target` with the given job data, holding its claim.
Entity worker(GameWorld& world, world::JobData data, Entity target) {
  // The pawn belongs to "ana", the player who does the cancelling in the test that uses this.
  const Entity pawn = place(world, "Colonist", 0, 0, "ana");
  // The job type is Construct whatever the data says, even for planting data. What the job is
  // about, and on which target, is told by the data.
  world.ecs.insert(pawn, world::Job{world::JobType::Construct, 2, std::move(data), {}});
  world.reserve(target, pawn);
  return pawn;
}

// The checks run in a fixed order: the id must exist, then the entity must be of the right kind,
// then the player must own it. Each row passes the earlier checks and fails at the next one.
TEST(CancelActionTest, RefusalTablesForBothKinds) {
  GameWorld world = orders_world();
  const Entity faction = world::find_or_create_faction(world, "ana", "ana");
  // The capture only keeps the setup's log lines out of the test output. An ASSERT in here leaves
  // the lambda and not the test.
  stderr_of([&] {
    ASSERT_TRUE(std::holds_alternative<Done>(create_construction(world, "ana", kArea, "Wall", 1, 1, std::nullopt)));
    ASSERT_TRUE(std::holds_alternative<Done>(create_planting(world, faction, kArea, "Sapling", 2, 2)));
  });
  // Read while there is just one blueprint and one site. The unowned entity below carries both
  // components and would make index 0 ambiguous.
  const std::string blueprint = id_of(world, world.ecs.collect<UnderConstruction>()[0]);
  const std::string site = id_of(world, world.ecs.collect<BeingPlanted>()[0]);
  // A blueprint without an owner: spawned without a faction.
  SpawnContext bare = SpawnContext::at(kArea, 3, 3);
  // No faction is set in this context, which is what leaves the entity without an owner.
  bare.construction_blueprint = true;
  const Entity unowned = *world.spawn("Wall", bare);
  // With both components the entity passes the kind check of either order, so the refusal can only
  // come from the missing owner.
  world.ecs.insert(unowned, UnderConstruction{});
  world.ecs.insert(unowned, BeingPlanted{});

  struct Case {
    bool construction;
    std::string player;
    std::string id;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {true, "ana", "no-such-id", "Entity not found"},
      {true, "ana", site, "Not under construction"},
      {true, "bob", blueprint, "Not your construction"},
      {true, "", blueprint, "Not your construction"},
      {true, "ana", id_of(world, unowned), "Not your construction"},
      {false, "ana", "no-such-id", "Entity not found"},
      {false, "ana", blueprint, "Not being planted"},
      {false, "bob", site, "Not your planting site"},
      {false, "ana", id_of(world, unowned), "Not your planting site"},
  };
  // One world serves all rows, because a refusal must change nothing; the empty destroy list after
  // the loop confirms that nothing was marked.
  for (const Case& c : cases) {
    const Result<Done> r =
        c.construction ? cancel_construction(world, c.player, c.id) : cancel_planting(world, c.player, c.id);
    EXPECT_EQ(refusal(r), c.expected) << c.id;
  }
  EXPECT_TRUE(world.destroy_list().empty());
}

// Pawns must not go on working for a blueprint that is about to vanish. Cancelling therefore
// strips the job, the task, the path and the claim, while work on other targets stays as it was.
TEST(CancelActionTest, CancellingClearsEveryJobOnTheBlueprintFirst) {
  GameWorld world = orders_world();
  const Entity faction = world::find_or_create_faction(world, "ana", "ana");
  stderr_of([&] {
    ASSERT_TRUE(std::holds_alternative<Done>(create_construction(world, "ana", kArea, "Wall", 1, 1, std::nullopt)));
    ASSERT_TRUE(std::holds_alternative<Done>(create_construction(world, "ana", kArea, "Wall", 4, 4, std::nullopt)));
    ASSERT_TRUE(std::holds_alternative<Done>(create_planting(world, faction, kArea, "Sapling", 2, 2)));
  });
  const std::vector<Entity> blueprints = world.ecs.collect<UnderConstruction>();
  // Either blueprint may come first: both are walls owned by "ana", so the choice does not affect
  // the result.
  const Entity target = blueprints[0];
  const Entity other = blueprints[1];
  const Entity site = world.ecs.collect<BeingPlanted>()[0];

  const Entity first = worker(world, world::job_data::Construction{target, {}}, target);
  // Two pawns share the target, so clearing only the first job found would fail the test.
  const Entity second = worker(world, world::job_data::Construction{target, {{EntityType("Stone"), 1}}}, target);
  const Entity elsewhere = worker(world, world::job_data::Construction{other, {}}, other);
  const Entity planter = worker(world, world::job_data::Planting{site, {}}, site);
  // Only the first pawn has a running task and a path. The second has neither, so cancelling must
  // also cope with a pawn that has a job but has not started.
  world.ecs.insert(first, world::ActiveTask{world::task::Build{target, 5}, 2});
  world.ecs.insert(first, MovePath{});

  const std::string log =
      stderr_of([&] { EXPECT_TRUE(std::holds_alternative<Done>(cancel_construction(world, "ana", id_of(world, target)))); });
  // The entity is only marked for destruction, so its id can still be read after the order. This
  // line shows the id in full.
  EXPECT_EQ(log, "[game] Construction '" + id_of(world, target) + "' cancelled by 'ana'\n");
  for (const Entity pawn : {first, second}) {
    EXPECT_FALSE(world.ecs.has<world::Job>(pawn));
    EXPECT_FALSE(world.ecs.has<world::ActiveTask>(pawn));
    EXPECT_FALSE(world.ecs.has<MovePath>(pawn));
  }
  // If the claim stayed, the target would still count as taken by a pawn that no longer has a job
  // for it.
  EXPECT_FALSE(world.ecs.has<Reserved>(target));
  EXPECT_TRUE(world.ecs.has<world::Job>(elsewhere));
  EXPECT_TRUE(world.ecs.has<Reserved>(other));
  EXPECT_TRUE(world.ecs.has<world::Job>(planter)) << "a planting job is not a construction job";
  EXPECT_TRUE(destroy_requested(world, target));
  EXPECT_FALSE(destroy_requested(world, other));

  const std::string planting_log =
      stderr_of([&] { EXPECT_TRUE(std::holds_alternative<Done>(cancel_planting(world, "ana", id_of(world, site)))); });
  EXPECT_EQ(planting_log, "[game] Planting '" + id_of(world, site) + "' cancelled by 'ana'\n");
  EXPECT_TRUE(destroy_requested(world, site));
  // The planter's job type is Construct, yet cancelling the site clears it: the planting data
  // naming this site is enough.
  EXPECT_FALSE(world.ecs.has<world::Job>(planter));
  EXPECT_FALSE(world.ecs.has<Reserved>(site));
}

}  // namespace actions_test
}  // namespace ormela::orders
