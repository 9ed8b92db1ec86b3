/*
 * Checks what finalize_construction turns a building site into: a building with an interior area
 * behind a pair of doors, a plain building with its working components, or a gate with a player
 * portal beside it. Each test builds a small world from made-up definitions, places a site with
 * `blueprint`, completes it, and reads the components, map marks, areas and portals that result.
 * `blueprint` gives the site a look, a name and cell marks that differ from the finished
 * building's where that matters, and clears the dirty set last, so what the tests find there comes
 * from completion. Other tests cover sites that must stay untouched and content that lacks the
 * wall definition.
 */
#include "building/construction_completion.hpp"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "utils/fatal_error.hpp"
#include "world/game_world.hpp"
#include "world/queries.hpp"

namespace ormela::building {
namespace construction_completion_test {

using world::Carte;
using world::SpawnContext;

using Cells = std::set<I32Pair>;
// Also the range that `blocked_cells` and `cost_cells` scan, so marks outside this square would go
// unseen.
constexpr std::uint32_t kIslandSide = 20;

// The size goes into the render data only; a definition has a `size` of its own just where
// `content` sets one. Every definition starts out blocking and buildable, so a finished entity
// that does not block has lost that through completion's own rules.
registry::EntityDef def_of(std::string id, std::uint32_t w = 1, std::uint32_t h = 1) {
  registry::EntityDef def;
  def.id = id;
  def.display_name = id + " Name";
  def.sprite = {7, 8};
  def.render = {w, h, 2};
  def.blocking = true;
  def.buildable =
      registry::BuildableDef{{{"Log", 2, std::nullopt}}, 30.0, false, std::nullopt, std::nullopt, std::nullopt, false};
  return def;
}

// Without walls the content is otherwise the same, which lets the last test reach the missing
// definition through an ordinary Hut.
registry::Registry content(bool with_walls = true) {
  std::vector<registry::EntityDef> defs;
  if (with_walls) defs.push_back(def_of("InteriorWall"));

  registry::EntityDef hut = def_of("Hut");  // an interior with every default
  hut.buildable->creates_interior = true;
  // Named here so that a test can show that a building with an interior gets no workshop from it.
  hut.workshop = "Workbench";
  defs.push_back(hut);

  registry::EntityDef cabin = def_of("Cabin", 3, 3);
  cabin.size = U32Pair{3, 3};
  cabin.buildable->creates_interior = true;
  cabin.buildable->interior_size = U32Pair{3, 3};
  // Counted from the building's top left cell: row 3 is the one just below its three rows, so a
  // cabin at (2, 2) has its door at (3, 5).
  cabin.buildable->door_offset = I32Pair{1, 3};
  cabin.leisure_item = registry::LeisureItemDef{2.5};
  defs.push_back(cabin);

  registry::EntityDef bench = def_of("Bench", 2, 1);  // no size: its site covers one cell
  bench.workshop = "Workbench";
  // Must not be zero, since `cost_cells` takes zero for no mark.
  bench.movement_cost = registry::MovementCostDef{4};
  defs.push_back(bench);

  registry::EntityDef tower = def_of("Tower");  // a 3 by 3 site, a 1 by 1 building
  tower.size = U32Pair{3, 3};
  defs.push_back(tower);

  registry::EntityDef bed = def_of("Bed");
  bed.sleepable = registry::SleepableDef{0.5};
  defs.push_back(bed);

  registry::EntityDef hedge = def_of("Hedge");
  hedge.growable = registry::GrowableDef{12.0, {{1, 1}, {2, 1}, {3, 1}}, std::nullopt};
  hedge.choppable = registry::ChoppableDef{9};
  hedge.mineable = registry::MineableDef{11};
  // Set only so that the tests can see that completion leaves it out.
  hedge.harvestable = registry::HarvestableDef{3};
  defs.push_back(hedge);

  registry::EntityDef gate = def_of("Gate");
  gate.buildable->portal_offset = I32Pair{1, 0};
  defs.push_back(gate);

  registry::Registry registry;
  for (registry::EntityDef& def : defs) {
    // The key is copied out first, because the definition it comes from is moved in the call that
    // stores it.
    std::string id = def.id;
    registry.entities.emplace(std::move(id), std::move(def));
  }
  return registry;
}

// The display name matters: the door inside an interior is labelled with the name of the area it
// leads back to.
GameWorld make_world(bool with_walls = true) {
  GameWorld world(content(with_walls), world::Events{});
  world.cartographer.create_map("map_ann", kIslandSide, kIslandSide);
  world.cartographer.set_display_name("map_ann", "Ann's Island");
  return world;
}

// Calls fn(x, y) for every footprint cell of the entity.
template <class Fn>
void each_footprint_cell(const GameWorld& world, Entity e, Fn fn) {
  const Position& pos = *world.ecs.get<Position>(e);
  const auto [w, h] = entity_footprint(world, e);
  for (std::uint32_t dy = 0; dy < h; ++dy) {
    for (std::uint32_t dx = 0; dx < w; ++dx) {
      fn(pos.x + static_cast<std::int32_t>(dx), pos.y + static_cast<std::int32_t>(dy));
    }
  }
}

// A construction site as the construction order leaves it: spawned as a blueprint with the site's
// look and name, owned by ann, under construction, and its footprint marked as the blocking and
// cost handlers mark it.
Entity blueprint(GameWorld& world, std::string_view def, std::int32_t x, std::int32_t y) {
  world::SpawnContext ctx = SpawnContext::at("map_ann", x, y);
  ctx.construction_blueprint = true;
  // Dereferenced without a check, so `def` must be one that `content` defines.
  const Entity e = *world.spawn(def, std::move(ctx));
  world.ecs.insert(e, Owner{"ann"});
  world.ecs.insert(e, UnderConstruction{30.0, {}});
  // Differs from the sprite (7, 8) that `def_of` sets, so a test can tell whether the definition's
  // look was put back.
  world.ecs.get<Render>(e)->sprite_x = 28;
  world.ecs.get<Render>(e)->sprite_y = 2;
  *world.ecs.get<Name>(e) = Name{std::string(def) + " (building)", std::string(def) + " (building)", ""};
  // Uses the footprint the site has now, which may differ from the finished building's: one cell
  // against two for Bench, nine against one for Tower. Completion has to cope with both
  // directions.
  each_footprint_cell(world, e, [&](std::int32_t cx, std::int32_t cy) {
    if (world.ecs.has<Blocking>(e)) world.cartographer.set_blocking("map_ann", cx, cy, true);
    if (const MovementCost* c = world.ecs.get<MovementCost>(e)) world.cartographer.set_movement_cost("map_ann", cx, cy, c->cost);
  });
  // Spawning and inserting may have marked the site; from here on only later changes show up.
  world.dirty.clear();
  return e;
}

Cells blocked_cells(const GameWorld& world, std::string_view area) {
  Cells out;
  for (std::int32_t y = 0; y < static_cast<std::int32_t>(kIslandSide); ++y) {
    for (std::int32_t x = 0; x < static_cast<std::int32_t>(kIslandSide); ++x) {
      if (world.cartographer.is_marked_blocked(area, x, y)) out.insert({x, y});
    }
  }
  return out;
}

Cells cost_cells(const GameWorld& world, std::string_view area) {
  Cells out;
  for (std::int32_t y = 0; y < static_cast<std::int32_t>(kIslandSide); ++y) {
    for (std::int32_t x = 0; x < static_cast<std::int32_t>(kIslandSide); ++x) {
      if (world.cartographer.movement_cost_at(area, x, y) != 0) out.insert({x, y});
    }
  }
  return out;
}

// Goes by the id prefix alone, so an area that a test creates under such an id is counted as well.
std::vector<std::string> interior_ids(const GameWorld& world) {
  std::vector<std::string> out;
  for (const auto& [id, map] : world.cartographer.maps()) {
    if (id.starts_with("interior_")) out.push_back(id);
  }
  return out;
}

// Wall cells of an area in store (spawn) order.
std::vector<I32Pair> walls_in(GameWorld& world, std::string_view area) {
  // A list and not a set, so that a wall spawned twice or in another order is noticed.
  std::vector<I32Pair> out;
  world.ecs.each<Position, EntityType>([&](Entity, const Position& p, EntityType& t) {
    if (p.area == area && t.as_str() == "InteriorWall") out.emplace_back(p.x, p.y);
  });
  return out;
}

// If several teleporters share the cell, the last one visited is returned.
std::optional<Entity> teleporter_at(GameWorld& world, std::string_view area, std::int32_t x, std::int32_t y) {
  std::optional<Entity> found;
  world.ecs.each<Position, Teleporter>([&](Entity e, const Position& p, Teleporter&) {
    if (p.area == area && p.x == x && p.y == y) found = e;
  });
  return found;
}

// Hut sets neither an interior size nor a door offset, so this pins the defaults: a room of 8 by
// 10, its door in the bottom row at (4, 9), and the outer door one cell below the building's
// corner, (4, 4) to (4, 5).
TEST(ConstructionCompletionTest, InteriorWithEveryDefault) {
  GameWorld world = make_world();
  const Entity hut = blueprint(world, "Hut", 4, 4);
  world.cartographer.set_blocking("map_ann", 4, 5, true);  // whatever stood on the door cell
  finalize_construction(world, hut);

  const std::vector<std::string> interiors = interior_ids(world);
  ASSERT_EQ(interiors.size(), 1u);
  const std::string& interior = interiors[0];
  EXPECT_TRUE(interior.starts_with("interior_map_ann_"));
  const Carte& map = *world.cartographer.get_map(interior);
  EXPECT_EQ(map.width, 8u);
  EXPECT_EQ(map.height, 10u);
  EXPECT_EQ(map.display_name, "Hut Name (Interior)");
  EXPECT_EQ(map.owner_id, "ann");

  const std::vector<I32Pair> walls = walls_in(world, interior);
  // The ring of an 8 by 10 room has 2 * 8 + 2 * 8 = 32 cells, and the door takes one of them.
  EXPECT_EQ(walls.size(), 31u);
  for (const I32Pair& w : walls) {
    EXPECT_TRUE(w.first == 0 || w.second == 0 || w.first == 7 || w.second == 9);
    EXPECT_NE(w, (I32Pair{4, 9}));
  }
  // The same count as a set proves that no wall cell was filled twice.
  EXPECT_EQ(Cells(walls.begin(), walls.end()).size(), 31u);

  const std::optional<Entity> outside = teleporter_at(world, "map_ann", 4, 5);
  const std::optional<Entity> inside = teleporter_at(world, interior, 4, 9);
  ASSERT_TRUE(outside && inside);
  // Each door holds the other's area and cell, so walking through one and back returns to the
  // start.
  EXPECT_EQ(*world.ecs.get<Teleporter>(*outside), (Teleporter{interior, 4, 9, "Go to Hut Name (Interior)"}));
  EXPECT_EQ(*world.ecs.get<Teleporter>(*inside), (Teleporter{"map_ann", 4, 5, "Go to Ann's Island"}));
  for (Entity door : {*outside, *inside}) {
    EXPECT_EQ(world.ecs.get<Render>(door)->sprite_x, 26u);
    EXPECT_EQ(world.ecs.get<Render>(door)->sprite_y, 4u);
    // Doors of an interior are bare teleporters, unlike the player portal of a gate, which has an
    // owner, a name and a link.
    EXPECT_FALSE(world.ecs.has<Owner>(door));
    EXPECT_FALSE(world.ecs.has<Name>(door));
    EXPECT_FALSE(world.ecs.has<PortalLink>(door));
  }
  EXPECT_EQ(world.cartographer.portals(), (std::vector<world::PortalEdge>{{"map_ann", {4, 5}, interior, {4, 9}}}));
  // The mark set before completion is gone; a blocked door cell could not be walked onto.
  EXPECT_FALSE(world.cartographer.is_marked_blocked("map_ann", 4, 5));
  EXPECT_TRUE(world.cartographer.is_marked_blocked("map_ann", 4, 4));  // the building itself still blocks

  // The building: its definition's look, no entity type, no working components of the plain shape.
  EXPECT_FALSE(world.ecs.has<EntityType>(hut));
  EXPECT_FALSE(world.ecs.has<UnderConstruction>(hut));
  EXPECT_FALSE(world.ecs.has<InteriorLayout>(hut));
  // The definition does name a workshop, so its absence shows that this shape skips the working
  // components.
  EXPECT_FALSE(world.ecs.has<Workshop>(hut));
  EXPECT_FALSE(world.ecs.has<WorkshopState>(hut));
  EXPECT_EQ(*world.ecs.get<Name>(hut), (Name{"Hut Name", "Hut Name", ""}));
  EXPECT_EQ(*world.ecs.get<Render>(hut), (Render{7, 8, 1, 1, 2}));
  EXPECT_TRUE(world.ecs.has<Buildable>(hut));
  EXPECT_TRUE(world.dirty.contains(hut));

  // Its entity type is gone, so a second call does nothing.
  finalize_construction(world, hut);
  // A repeated call must not build a second room.
  EXPECT_EQ(interior_ids(world).size(), 1u);
}

TEST(ConstructionCompletionTest, InteriorFromTheStoredLayoutAndDoorOffset) {
  GameWorld world = make_world();
  const Entity cabin = blueprint(world, "Cabin", 2, 2);
  // Only the middle cell of the 3 by 3 layout is a wall, and the door is at column 1, row 2. The
  // ring then gives 8 - 1 = 7 walls and the layout adds one.
  world.ecs.insert(cabin, InteriorLayout{{{false, false, false}, {false, true, false}, {false, false, false}}, 1, 2});
  finalize_construction(world, cabin);

  const std::string interior = interior_ids(world).at(0);
  // The ring row by row without the door, then the layout's own walls.
  EXPECT_EQ(walls_in(world, interior),
            (std::vector<I32Pair>{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {2, 2}, {1, 1}}));
  // The outer end is (2, 2) plus the door offset (1, 3); the inner end is the door stored in the
  // layout.
  EXPECT_EQ(world.cartographer.portals(), (std::vector<world::PortalEdge>{{"map_ann", {3, 5}, interior, {1, 2}}}));
  EXPECT_EQ(*world.ecs.get<Size>(cabin), (Size{3, 3}));
  EXPECT_EQ(world.ecs.get<LeisureItem>(cabin)->quality, 2.5);
  EXPECT_FALSE(world.ecs.has<InteriorLayout>(cabin));
}

// Two sites of the same kind, owner and home area still need separate ids, or the second room
// would take over the first. Each adds one portal edge of its own.
TEST(ConstructionCompletionTest, EachInteriorGetsItsOwnArea) {
  GameWorld world = make_world();
  finalize_construction(world, blueprint(world, "Hut", 2, 2));
  finalize_construction(world, blueprint(world, "Hut", 8, 8));
  const std::vector<std::string> interiors = interior_ids(world);
  ASSERT_EQ(interiors.size(), 2u);
  EXPECT_NE(interiors[0], interiors[1]);
  EXPECT_EQ(world.cartographer.portals().size(), 2u);
}

TEST(ConstructionCompletionTest, AnInteriorNeverReplacesAnExistingArea) {
  GameWorld world = make_world();
  const std::array<std::uint8_t, 32> seed{};
  // The generator's state decides the id drawn, so setting the same state again later makes
  // completion try this very id and find it taken.
  world.rng.generator = utils::ChaChaRng(seed);
  const std::string first_draw = world.new_interior_area_id("map_ann");
  world.cartographer.create_map(first_draw, 2, 2);
  world.cartographer.set_display_name(first_draw, "Someone's Room");

  const Entity hut = blueprint(world, "Hut", 4, 4);  // draws an id of its own
  world.rng.generator = utils::ChaChaRng(seed);             // so that completion draws first_draw again
  finalize_construction(world, hut);
  // A replaced area would carry the hut's interior name and be 8 wide.
  EXPECT_EQ(world.cartographer.get_map(first_draw)->display_name, "Someone's Room");
  EXPECT_EQ(world.cartographer.get_map(first_draw)->width, 2u);
  // The area made by hand and the one completion made under another id.
  EXPECT_EQ(interior_ids(world).size(), 2u);
}

// Completion has to replace the site's marks, not add to them. Bench grows from one marked cell to
// two, while Tower shrinks from nine to one and must leave no stray marks. Bed and Hedge end with
// no blocked cell although their sites were placed from blocking definitions.
TEST(ConstructionCompletionTest, PlainBuildingsGetTheirComponentsAndFootprint) {
  struct Case {
    std::string def;
    Cells blocked;
    Cells costs;
    // Empty when the finished building should have no Size component at all, as for the
    // single-cell ones.
    std::optional<Size> size;
  };
  // Each at (2, 2).
  const std::vector<Case> cases = {
      {"Bench", {{2, 2}, {3, 2}}, {{2, 2}, {3, 2}}, Size{2, 1}},  // the site covered one cell
      {"Tower", {{2, 2}}, {}, std::nullopt},                      // the site covered nine
      {"Bed", {}, {}, std::nullopt},
      {"Hedge", {}, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.def);
    // A fresh world per case, because the checks compare the marks of the whole area.
    GameWorld world = make_world();
    const Entity e = blueprint(world, c.def, 2, 2);
    finalize_construction(world, e);
    EXPECT_EQ(blocked_cells(world, "map_ann"), c.blocked);
    EXPECT_EQ(cost_cells(world, "map_ann"), c.costs);
    const Size* size = world.ecs.get<Size>(e);
    // Wrapping the value lets one comparison catch a wrong size, a missing component and an
    // unexpected one.
    EXPECT_EQ(size ? std::optional<Size>(*size) : std::nullopt, c.size);
    // Plain buildings keep their entity type, whereas one with an interior loses it.
    EXPECT_EQ(world.ecs.get<EntityType>(e)->as_str(), c.def);
    EXPECT_FALSE(world.ecs.has<UnderConstruction>(e));
    EXPECT_FALSE(world.ecs.has<Harvestable>(e));  // never added by construction
    EXPECT_TRUE(world.dirty.contains(e));
  }
}

// The three sites stand apart in one world, with Bench ending on (2, 2) and (3, 2), so completing
// one does not touch the cells of another.
TEST(ConstructionCompletionTest, WorkingComponentsOfThePlainShape) {
  GameWorld world = make_world();
  const Entity bench = blueprint(world, "Bench", 2, 2);
  const Entity bed = blueprint(world, "Bed", 6, 2);
  const Entity hedge = blueprint(world, "Hedge", 8, 2);
  for (Entity e : {bench, bed, hedge}) finalize_construction(world, e);

  EXPECT_EQ(*world.ecs.get<Workshop>(bench), (Workshop{"Workbench", 0, 0}));
  EXPECT_EQ(*world.ecs.get<WorkshopState>(bench), WorkshopState{});
  EXPECT_TRUE(world.ecs.has<Blocking>(bench));

  EXPECT_EQ(world.ecs.get<Sleepable>(bed)->recovery_rate, 0.5);
  // The definition asks for blocking, but a finished bed must not have the component.
  EXPECT_FALSE(world.ecs.has<Blocking>(bed));

  EXPECT_FALSE(world.ecs.has<Blocking>(hedge));
  // Growth starts from zero; 12.0 comes from the definition, and 3 matches the number of stage
  // sprites it lists.
  EXPECT_EQ(*world.ecs.get<Growable>(hedge), (Growable{0.0, 12.0, 0, 3}));
  EXPECT_EQ(world.ecs.get<GrowthSprites>(hedge)->stages, (std::vector<U32Pair>{{1, 1}, {2, 1}, {3, 1}}));
  // The two amounts differ, so mixing up chopping and mining would fail here.
  EXPECT_EQ(world.ecs.get<Choppable>(hedge)->work_required, 9u);
  EXPECT_EQ(world.ecs.get<Mineable>(hedge)->work_required, 11u);
}

// The portal's cell is the gate's plus its portal offset: (10, 10) plus (1, 0) gives (11, 10).
// That cell is blocked beforehand to show that completion opens it while the gate's own cell stays
// blocked.
TEST(ConstructionCompletionTest, APortalGateGetsAnOpenUnlinkedPlayerPortalBesideIt) {
  GameWorld world = make_world();
  const Entity gate = blueprint(world, "Gate", 10, 10);
  world.cartographer.set_blocking("map_ann", 11, 10, true);
  finalize_construction(world, gate);

  const std::optional<Entity> portal = teleporter_at(world, "map_ann", 11, 10);
  ASSERT_TRUE(portal);
  EXPECT_EQ(*world.ecs.get<Teleporter>(*portal), (Teleporter{"", 0, 0, "Player Portal"}));
  // The portal takes over the owner of the site.
  EXPECT_EQ(world.ecs.get<Owner>(*portal)->id, "ann");
  EXPECT_EQ(*world.ecs.get<Name>(*portal), (Name{"Player Portal", "Player Portal", ""}));
  EXPECT_TRUE(world.ecs.get<PortalLink>(*portal)->is_open);
  EXPECT_EQ(*world.ecs.get<PendingPortalOffers>(*portal), PendingPortalOffers{});
  EXPECT_EQ(world.ecs.get<Render>(*portal)->sprite_x, 1u);
  EXPECT_EQ(world.ecs.get<Render>(*portal)->sprite_y, 6u);
  EXPECT_TRUE(world.get_string_id(*portal).has_value());
  EXPECT_FALSE(world.cartographer.is_marked_blocked("map_ann", 11, 10));
  EXPECT_TRUE(world.cartographer.is_marked_blocked("map_ann", 10, 10));
}

// Completion must check everything it needs before it changes anything. Each case takes away or
// replaces one piece, and the site has to come through with no partial result.
TEST(ConstructionCompletionTest, SitesMissingAPieceAreLeftAsTheyAre) {
  struct Case {
    std::string what;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*spoil)(GameWorld&, Entity);
  };
  const std::vector<Case> cases = {
      {"no owner", [](GameWorld& w, Entity e) { w.ecs.remove<Owner>(e); }},
      {"no entity type", [](GameWorld& w, Entity e) { w.ecs.remove<EntityType>(e); }},
      {"no buildable", [](GameWorld& w, Entity e) { w.ecs.remove<Buildable>(e); }},
      {"no position", [](GameWorld& w, Entity e) { w.clear_position(e); }},
      {"unknown definition", [](GameWorld& w, Entity e) { w.ecs.insert(e, EntityType("Gone")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameWorld world = make_world();
    // Bench would gain a workshop, so its absence is a clear sign that completion stopped early.
    const Entity e = blueprint(world, "Bench", 2, 2);
    c.spoil(world, e);
    // Copied after the spoiling and before the call, so the later comparison covers completion
    // alone.
    const Render render = *world.ecs.get<Render>(e);
    finalize_construction(world, e);
    EXPECT_TRUE(world.ecs.has<UnderConstruction>(e));
    EXPECT_FALSE(world.ecs.has<Workshop>(e));
    EXPECT_EQ(*world.ecs.get<Render>(e), render);
    // An untouched site must not be reported as changed either.
    EXPECT_TRUE(world.dirty.empty());
  }
}

// Missing walls are an error in the content, not in the site, so completion throws instead of
// leaving the site as it is.
TEST(ConstructionCompletionTest, ContentWithoutInteriorWallsIsFatal) {
  GameWorld world = make_world(false);
  const Entity hut = blueprint(world, "Hut", 4, 4);
  try {
    finalize_construction(world, hut);
    // Reached only if the call returns normally, which would otherwise let the test pass without
    // checking anything.
    FAIL() << "expected a fatal error";
  } catch (const utils::FatalError& e) {
    EXPECT_STREQ(e.what(), "InteriorWall entity def");
  }
}

}  // namespace construction_completion_test
}  // namespace ormela::building
