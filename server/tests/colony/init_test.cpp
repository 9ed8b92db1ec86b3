/*
 * Exercises the requests that found a player's island, list what can be built, planted or crafted,
 * keep a faction's goals and spawn goblins or computer factions for debugging. Most tests run on a
 * world filled from a small registry made in memory, call a request, and compare its result as a
 * short text before looking at the entities, maps, goals or log lines it left. The table tests
 * that need a clean start build a new world for each case, while the goal steps deliberately share
 * one. The last test runs the main requests again on the registry loaded from the source tree's
 * data directory.
 */
#include "colony/init.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "world/faction_ownership.hpp"
#include "colony/island_gen.hpp"
#include "world/game_world.hpp"

namespace ormela::colony {
namespace init_test {

using world::Carte;
using world::Entity;
using world::Refused;
using world::SpawnContext;

// The display name is derived from the id, so "Hut" becomes "Hut name", and the catalogue tests
// spell those names out. Fields not set here keep the defaults of EntityDef.
registry::EntityDef def(std::string id, registry::SpriteRef sprite = {1, 2}, registry::RenderDef render = {1, 1, 1}) {
  registry::EntityDef d;
  d.id = id;
  d.display_name = id + " name";
  d.sprite = sprite;
  d.render = render;
  return d;
}

// Has an explicit size of 2 by 2 that differs from its 3 by 3 render size, so the catalogue test
// can tell which one became the footprint. It has an interior but gives no size for it.
registry::EntityDef hut() {
  registry::EntityDef d = def("Hut", {3, 4}, {3, 3, 2});
  d.size = U32Pair{2, 2};
  d.buildable = registry::BuildableDef{
      {{"Log", 4, 0.5f}, {"Stone", 2, std::nullopt}}, 50.0, true, std::nullopt, std::nullopt, std::nullopt, false};
  return d;
}

// The counterpart of the hut: it has no size of its own, and it carries a 4 by 4 interior size
// while its interior flag is false. The catalogue must then take the footprint from the render
// size, 2 by 1, and report the interior as 0 by 0.
registry::EntityDef bench() {
  registry::EntityDef d = def("Bench", {5, 6}, {2, 1, 2});
  d.buildable =
      registry::BuildableDef{{{"Log", 1, std::nullopt}}, 10.0, false, std::nullopt, U32Pair{4, 4}, std::nullopt, true};
  // Recipes refer to this value and not to the id "Bench". A lookup that compared the entity's id
  // with a recipe's workshops would find nothing.
  d.workshop = "Workbench";
  return d;
}

// No size is set, so its 1 by 2 footprint in the plantable list has to come from the render size.
registry::EntityDef carrot() {
  registry::EntityDef d = def("Carrot", {7, 8}, {1, 2, 1});
  d.plantable = registry::PlantableDef{{{"CarrotSeed", 1, 0.5f}}, 5.0, true};
  return d;
}

registry::RecipeDef recipe(std::string id, std::vector<std::string> workshops, std::vector<registry::ItemCount> in,
                 std::vector<registry::ItemCount> out) {
  // The id is copied and not moved, because the next initializer reads it again. The shared 12.5
  // is what the recipe test expects back as the last field of each RecipeInfo.
  return registry::RecipeDef{id, id + " name", std::move(in), std::move(out), 12.5, std::move(workshops)};
}

registry::Registry content() {
  registry::Registry r;
  std::vector<registry::EntityDef> defs = {def("Tree"),
                                           def("TreeAlt2"),
                                           def("Rocks"),
                                           hut(),
                                           bench(),
                                           carrot(),
                                           def("Plank", {9, 1}, {1, 1, 0}),
                                           def("Log", {8, 2}, {2, 1, 0})};
  for (const colony::ResourceRow& row : colony::kIslandResources) {
    // Rocks and Log are already in the list above. Log must keep its own sprite and render size,
    // since the recipe test reads them back.
    if (row.def != "Rocks" && row.def != "Log") defs.push_back(def(std::string(row.def)));
  }
  registry::EntityDef colonist = def("Colonist");
  // This flag is what the pawn counts below depend on: they look for the Pawn component on the
  // spawned colonists.
  colonist.is_pawn = true;
  defs.push_back(colonist);
  registry::EntityDef goblin = def("Goblin");
  goblin.is_pawn = true;
  goblin.hostile = true;
  defs.push_back(goblin);
  for (registry::EntityDef& d : defs) {
    // The key is copied out first because the definition itself is moved in the same call. Moving
    // d.id instead would store a definition that has lost its id.
    std::string id = d.id;
    r.entities.emplace(std::move(id), std::move(d));
  }
  // Two recipes share the id "Planks" but differ in amounts, so a listing that merged recipes by
  // id would be noticed. The second one names Workbench after Sawmill, so the match has to look
  // past the first workshop. Bread belongs to an oven and must stay out of the workbench's list.
  r.recipes = {recipe("Planks", {"Workbench"}, {{"Log", 1, std::nullopt}}, {{"Plank", 2, 0.75f}}),
               recipe("Bread", {"Oven"}, {}, {{"Log", 1, std::nullopt}}),
               recipe("Planks", {"Sawmill", "Workbench"}, {{"Log", 2, std::nullopt}}, {{"Plank", 5, std::nullopt}}),
               recipe("Nothing", {""}, {}, {})};
  // Adding a goal is refused unless its name is in this table. The four names are also the ones a
  // debug faction is given, as the last expectations on "npc:x" spell out.
  for (const char* goal : {"FoodStockpile", "LogReserve", "WorkbenchInfrastructure", "PlankReserve"}) {
    r.faction_goals.emplace(goal, registry::GoalDef{goal, {}});
  }
  return r;
}

// Holds one world with the small registry and an Events to which these tests add no handlers.
// Building a new one per case keeps entities, maps and ids from leaking into the next.
struct InitWorld {
  InitWorld() : world(content(), world::Events{}) {}
  GameWorld world;
};

// Flattens a Result so that a table can hold its expectation as plain text. Only a string value is
// shown, as in "ok: map_ann"; for other types a bare "ok" says that nothing was refused and tells
// nothing about the value.
template <class T>
std::string outcome(const Result<T>& result) {
  // The refusal is ruled out first, so the std::get below reads the alternative that is actually
  // held.
  if (const Refused* r = std::get_if<Refused>(&result)) return "refused: " + r->message;
  if constexpr (std::is_same_v<T, std::string>) {
    return "ok: " + std::get<std::string>(result);
  } else {
    return "ok";
  }
}

// The setups differ only in the first name, "First0", "First1" and so on. The tests using them
// check how many colonists arrive, not who they are.
std::vector<ColonistSetup> colonists(std::size_t n) {
  std::vector<ColonistSetup> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back({"First" + std::to_string(i), "Last", 11, 2});
  return out;
}

// Counts by the area in the position, so colonists on another player's island are left out. That
// is what lets the case with bob's island expect exactly one pawn for ann.
std::size_t pawns_in(GameWorld& world, const std::string& area) {
  std::size_t n = 0;
  world.ecs.each<Pawn, Position>([&](Entity, const Pawn&, const Position& p) { n += p.area == area ? 1 : 0; });
  return n;
}

// Each case prepares a world with its own step, makes one request for "ann" and checks the result.
// An accepted request must leave the map, the faction and the right number of colonists; a refused
// one must leave the entity and map counts as they were.
TEST(InitializePlayerTest, RequestsAndResults) {
  struct Case {
    const char* what;
    std::function<void(GameWorld&)> before;
    std::size_t colonist_count;
    std::string expected;
  };
  const auto nothing = [](GameWorld&) {};
  // The counts 18 and 19 sit on both sides of the limit. The case that breaks two rules at once
  // fixes their order: an existing island is reported before the number of colonists is judged.
  // The zone case and the bare map case show that either one alone is enough for a refusal.
  const std::vector<Case> cases = {
      {"a new player", nothing, 2, "ok: map_ann"},
      {"no colonists", nothing, 0, "ok: map_ann"},
      {"as many as fit", nothing, 18, "ok: map_ann"},
      {"one too many", nothing, 19, "refused: Too many colonists (at most 18)"},
      {"already has an island",
       [](GameWorld& w) { (void)initialize_player(w, "ann", "", {}); }, 1, "refused: Player already initialized"},
      {"already has an island and asks for too many",
       [](GameWorld& w) { (void)initialize_player(w, "ann", "", {}); }, 19, "refused: Player already initialized"},
      {"owns a zone elsewhere",
       [](GameWorld& w) {
         // The zone lies in another area and no "map_ann" exists, so the refusal can come only
         // from what the player's faction owns, not from the map.
         spawn_zone(w, "interior_x_1", 0, 0, 2, 2, ZoneType::Haul, false, world::find_or_create_faction(w, "ann", "ann"));
       },
       1, "refused: Player already initialized"},
      {"the island exists but nothing of the player stands on it",
       [](GameWorld& w) { w.cartographer.create_map("map_ann", 48, 36); }, 1, "refused: Player already initialized"},
      {"another player's things do not count",
       [](GameWorld& w) { (void)initialize_player(w, "bob", "", colonists(1)); }, 1, "ok: map_ann"},
  };
  for (const Case& c : cases) {
    InitWorld fixture;
    GameWorld& world = fixture.world;
    c.before(world);
    // Taken after the preparation and before the request, so the comparison on refusal measures
    // the request alone and not what the case set up.
    const std::size_t entities = world.ecs.size();
    const std::size_t maps = world.cartographer.maps().size();
    const std::vector<ColonistSetup> setups = colonists(c.colonist_count);
    EXPECT_EQ(outcome(initialize_player(world, "ann", "", setups)), c.expected) << c.what;
    // The expected text also selects the checks, so a new refusal case needs no separate flag.
    if (c.expected.starts_with("refused")) {
      EXPECT_EQ(world.ecs.size(), entities) << c.what << ": a refusal creates nothing";
      EXPECT_EQ(world.cartographer.maps().size(), maps) << c.what;
    } else {
      EXPECT_EQ(pawns_in(world, "map_ann"), c.colonist_count) << c.what;
      // The map pointer is dereferenced without a test, which is why this belongs in the accepted
      // branch, where the island must exist.
      const Carte& map = *world.cartographer.get_map("map_ann");
      EXPECT_EQ(map.display_name, "ann's Island");
      EXPECT_EQ(map.owner_id, "ann");
      // The faction is registered under the player's id itself, "ann", while the area id adds the
      // "map_" prefix.
      const std::optional<Entity> faction = world.entity_by_id("ann");
      // Stops the test here on failure, since the next line dereferences the optional.
      ASSERT_TRUE(faction.has_value()) << c.what;
      EXPECT_TRUE(world.ecs.has<Faction>(*faction));
    }
  }
}

TEST(InitializePlayerTest, NamesTheIslandAndLogsTheEmbarkation) {
  InitWorld fixture;
  GameWorld& world = fixture.world;
  ::testing::internal::CaptureStderr();
  // The area id comes from the player and not from the chosen name: "Rock Bay" changes the display
  // name only.
  EXPECT_EQ(outcome(initialize_player(world, "ann", "Rock Bay", colonists(1))), "ok: map_ann");
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(world.cartographer.get_map("map_ann")->display_name, "Rock Bay");
  // The number of entities depends on the island that was drawn, so it is read from the world
  // after the call. The logged figure must therefore be the final one, with the colonists already
  // counted.
  EXPECT_EQ(log, "[game] New player 'ann' embarked -> area 'map_ann' (" + std::to_string(world.ecs.size()) +
                     " entities)\n");
}

TEST(CatalogueTest, Buildables) {
  InitWorld fixture;
  std::vector<BuildableInfo> list = get_buildables(fixture.world);
  // Sorting by id keeps the test independent of the order in which the registry hands out its
  // definitions.
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  // In the rows, the footprint comes before the interior flag and size, then the sprite and the
  // render size. The hut thus shows 2 by 2 first and 3 by 3 later. The fractions and durations in
  // the definitions have no place in the expected rows.
  const std::vector<BuildableInfo> expected = {
      // No size: the render size is the footprint; no interior, whatever its size says.
      {"Bench", "Bench name", {{EntityType("Log"), 1}}, 2, 1, false, 0, 0, 5, 6, 2, 1, true},
      // An interior without a size is 8 x 10.
      {"Hut", "Hut name", {{EntityType("Log"), 4}, {EntityType("Stone"), 2}}, 2, 2, true, 8, 10, 3, 4, 3, 3, false},
  };
  EXPECT_EQ(list, expected);
}

TEST(CatalogueTest, Plantables) {
  InitWorld fixture;
  // Traced from the carrot: footprint 1 by 2, sprite 7, 8, then render size 1 by 2. One definition
  // is plantable, so no sorting is needed here.
  const std::vector<PlantableInfo> expected = {
      {"Carrot", "Carrot name", {{EntityType("CarrotSeed"), 1}}, 1, 2, 7, 8, 1, 2, true}};
  EXPECT_EQ(get_plantables(fixture.world), expected);
}

TEST(CatalogueTest, RecipesOfAWorkshop) {
  InitWorld fixture;
  GameWorld& world = fixture.world;
  // The lookup takes an entity's string id, so the test spawns a real bench and reads back the id
  // it was given. No map called "a" is created; the spawn works from the position alone.
  const std::string workbench = world.get_string_id(*world.spawn("Bench", SpawnContext::at("a", 0, 0))).value();
  const std::string log = world.get_string_id(*world.spawn("Log", SpawnContext::at("a", 1, 0))).value();

  // The last four numbers are the sprite 8, 2 and the render size 2, 1 from Log's definition. A
  // recipe line therefore joins the recipe's item and count with the item's looks.
  const RecipeItemLine log_input{"Log", 1, 8, 2, 2, 1};
  const RecipeInfo planks{"Planks", "Planks name", {log_input}, {{"Plank", 2, 9, 1, 1, 1}}, 12.5};
  const RecipeInfo planks_again{"Planks", "Planks name", {{"Log", 2, 8, 2, 2, 1}}, {{"Plank", 5, 9, 1, 1, 1}}, 12.5};
  const RecipeInfo nothing{"Nothing", "Nothing name", {}, {}, 12.5};

  // Both "Planks" recipes are expected, in registry order, and without the oven's bread.
  EXPECT_EQ(get_recipes(world, workbench), (Result<std::vector<RecipeInfo>>{std::vector{planks, planks_again}}));
  // Log's definition sets no workshop, yet the request answers with a list. Only an id that
  // belongs to no entity is refused, as the next check shows.
  EXPECT_EQ(get_recipes(world, log), (Result<std::vector<RecipeInfo>>{std::vector{nothing}}));
  EXPECT_EQ(outcome(get_recipes(world, "no-such-id")), "refused: Workshop not found");
}

// Runs a chain of requests on one world, so each step starts from the list the previous one left.
// Reordering or removing a step changes what the later ones should see.
TEST(FactionGoalTest, AddListRemove) {
  InitWorld fixture;
  GameWorld& world = fixture.world;
  using Goals = std::vector<FactionGoal>;
  struct Step {
    std::string op;  // "add" or "remove"
    std::string goal;
    std::string area;
    std::string expected;
    // The whole list after the step. It is compared after refused steps too, so a refusal that
    // altered the goals would fail.
    Goals after;
  };
  // A goal is identified by name and area together, so the same name may be active in two areas.
  // New goals go to the end and removal keeps the order: taking FoodStockpile in "map_ann" out of
  // three leaves "map_b" first and LogReserve second. Removing an unknown name gives the ordinary
  // "No active goal" answer, not the one that adding gives.
  const std::vector<Step> steps = {
      {"add", "Unknown", "map_ann", "refused: Unknown faction goal 'Unknown'", {}},
      {"add", "FoodStockpile", "map_ann", "ok", {{"FoodStockpile", "map_ann"}}},
      {"add", "FoodStockpile", "map_ann", "refused: Goal 'FoodStockpile' already active in area 'map_ann'",
       {{"FoodStockpile", "map_ann"}}},
      {"add", "FoodStockpile", "map_b", "ok", {{"FoodStockpile", "map_ann"}, {"FoodStockpile", "map_b"}}},
      {"add", "LogReserve", "map_ann", "ok",
       {{"FoodStockpile", "map_ann"}, {"FoodStockpile", "map_b"}, {"LogReserve", "map_ann"}}},
      {"remove", "LogReserve", "map_b", "refused: No active goal 'LogReserve' in area 'map_b'",
       {{"FoodStockpile", "map_ann"}, {"FoodStockpile", "map_b"}, {"LogReserve", "map_ann"}}},
      {"remove", "FoodStockpile", "map_ann", "ok", {{"FoodStockpile", "map_b"}, {"LogReserve", "map_ann"}}},
      {"remove", "Unknown", "map_b", "refused: No active goal 'Unknown' in area 'map_b'",
       {{"FoodStockpile", "map_b"}, {"LogReserve", "map_ann"}}},
  };
  for (const Step& s : steps) {
    const auto result = s.op == "add" ? add_faction_goal(world, "ann", s.goal, s.area)
                                      : remove_faction_goal(world, "ann", s.goal, s.area);
    EXPECT_EQ(outcome(result), s.expected) << s.op << " " << s.goal << " " << s.area;
    EXPECT_EQ(list_faction_goals(world, "ann"), s.after) << s.op << " " << s.goal << " " << s.area;
  }
}

TEST(FactionGoalTest, CreationAndRefusalOrder) {
  InitWorld fixture;
  GameWorld& world = fixture.world;
  // An unknown goal is refused before the faction is made.
  EXPECT_EQ(outcome(add_faction_goal(world, "ann", "Nope", "a")), "refused: Unknown faction goal 'Nope'");
  // Looking up an id does not create anything, so it can be used to prove that no faction was
  // made.
  EXPECT_FALSE(world.entity_by_id("ann").has_value());
  // Listing makes the faction.
  EXPECT_TRUE(list_faction_goals(world, "ann").empty());
  EXPECT_TRUE(world.entity_by_id("ann").has_value());
  // Removing makes it too, even when it then refuses.
  EXPECT_EQ(outcome(remove_faction_goal(world, "bob", "LogReserve", "a")),
            "refused: No active goal 'LogReserve' in area 'a'");
  EXPECT_TRUE(world.entity_by_id("bob").has_value());

  // Copies added by other means all go at once.
  world.ecs.get<FactionGoals>(*world.entity_by_id("ann"))->goals = {{"LogReserve", "a"}, {"PlankReserve", "a"},
                                                                    {"LogReserve", "a"}};
  // Adding refuses a duplicate, so the copies had to be written straight into the component.
  // PlankReserve sits between them: stopping at the first match would leave a copy behind, and
  // clearing the list would lose PlankReserve.
  EXPECT_EQ(outcome(remove_faction_goal(world, "ann", "LogReserve", "a")), "ok");
  EXPECT_EQ(list_faction_goals(world, "ann"), (std::vector<FactionGoal>{{"PlankReserve", "a"}}));

  // A faction without a goal list.
  const Entity bare = world.store_entity(Faction{"carl", "carl"});
  // Without this registration the requests below could not find the bare entity under "carl" and
  // would not meet a faction that lacks the goal component.
  world.register_id(bare, "carl");
  EXPECT_EQ(outcome(add_faction_goal(world, "carl", "LogReserve", "a")), "refused: Faction has no goal list");
  EXPECT_EQ(outcome(remove_faction_goal(world, "carl", "LogReserve", "a")), "refused: Faction has no goal list");
  // Listing returns a plain vector and has no way to refuse, so a missing goal component reads as
  // no goals.
  EXPECT_TRUE(list_faction_goals(world, "carl").empty());
}

TEST(FactionGoalTest, LogLines) {
  InitWorld fixture;
  GameWorld& world = fixture.world;
  ::testing::internal::CaptureStderr();
  (void)add_faction_goal(world, "ann\nx", "LogReserve", "map_ann");
  (void)remove_faction_goal(world, "ann\nx", "LogReserve", "map_ann");
  // The line break in the id must come out as a backslash and the letter n, so that one event
  // stays on one log line. The doubled backslash in the literal stands for that single character.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[game] Faction 'ann\\nx' added goal 'LogReserve' in 'map_ann'\n"
            "[game] Faction 'ann\\nx' removed goal 'LogReserve' in 'map_ann'\n");
}

// On a 3 by 3 map with cells 0 to 2, only an open cell gets a goblin. The other requests do
// nothing and write nothing, and an area without a map is treated the same way.
TEST(DebugSpawnTest, GoblinOnlyOnOpenCells) {
  struct Case {
    const char* what;
    std::string area;
    std::int32_t x, y;
    bool spawned;
  };
  // The outside cells are one step beyond the border: x = -1 on the left and y = 3 below the last
  // row, 2.
  const std::vector<Case> cases = {
      {"open cell", "a", 1, 1, true},     {"water", "a", 2, 1, false},   {"marked blocked", "a", 0, 0, false},
      {"left of the map", "a", -1, 1, false}, {"below the map", "a", 1, 3, false}, {"unknown area", "b", 1, 1, false},
  };
  for (const Case& c : cases) {
    InitWorld fixture;
    GameWorld& world = fixture.world;
    world.cartographer.create_map("a", 3, 3);
    // The water cell gets no explicit blocking mark from the test, while (0, 0) gets only the
    // mark, so the two reasons are tried separately.
    world.cartographer.set_tile("a", 2, 1, TileKind::Water);
    world.cartographer.set_blocking("a", 0, 0, true);
    ::testing::internal::CaptureStderr();
    debug_spawn_goblin(world, c.area, c.x, c.y);
    const std::string log = ::testing::internal::GetCapturedStderr();
    const std::vector<Entity> hostiles = world.ecs.collect<Hostile>();
    EXPECT_EQ(hostiles.size(), c.spawned ? 1u : 0u) << c.what;
    if (c.spawned) {
      EXPECT_EQ(*world.ecs.get<Position>(hostiles[0]), (Position{c.x, c.y, c.area}));
      EXPECT_FALSE(world.ecs.has<Owner>(hostiles[0]));
      // The text is fixed at (1,1) because just one case spawns a goblin. Another spawning case
      // would need the text built from its own cell.
      EXPECT_EQ(log, "[game] DebugSpawnGoblin at (1,1) in 'a'\n");
    } else {
      EXPECT_EQ(log, "") << c.what;
    }
  }
}

// The log line records an accepted cell and does not prove that a goblin exists: with an empty
// registry the line appears and the world still has no entities.
TEST(DebugSpawnTest, GoblinWithoutItsDefinitionIsStillLogged) {
  GameWorld world(registry::Registry{}, world::Events{});
  world.cartographer.create_map("a", 2, 2);
  ::testing::internal::CaptureStderr();
  debug_spawn_goblin(world, "a", 0, 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[game] DebugSpawnGoblin at (0,1) in 'a'\n");
  EXPECT_EQ(world.ecs.size(), 0u);
}

// Works like the player table, but the request makes a computer faction with its island and goals.
TEST(DebugSpawnTest, FactionRequestsAndResults) {
  struct Case {
    const char* what;
    std::function<void(GameWorld&)> before;
    std::string id;
    std::uint32_t count;
    std::string expected;
    // Pawns on the area "map_" plus the id after the request. For a refusal this is what the
    // preparation left, for example 2 on ann's island.
    std::size_t colonists;
  };
  const auto nothing = [](GameWorld&) {};
  // Asking for no colonists still yields one. A faction without an island is taken over for
  // "npc:x" but refused for "dan", which belongs to a player. The check covers ids in general, so
  // a log registered as "npc:log" also makes that name unavailable.
  const std::vector<Case> cases = {
      {"a new faction", nothing, "npc:bandits", 3, "ok: map_npc:bandits", 3},
      {"no colonists asked for", nothing, "npc:bandits", 0, "ok: map_npc:bandits", 1},
      {"as many as fit", nothing, "npc:bandits", 18, "ok: map_npc:bandits", 18},
      {"one too many", nothing, "npc:bandits", 19, "refused: Too many colonists (at most 18)", 0},
      {"its island exists", [](GameWorld& w) { (void)debug_spawn_faction(w, "npc:bandits", 1); }, "npc:bandits", 3,
       "refused: Faction 'npc:bandits' already exists", 1},
      {"a player's island", [](GameWorld& w) { (void)initialize_player(w, "ann", "", colonists(2)); }, "ann", 3,
       "refused: Faction 'ann' already exists", 2},
      {"the id of another entity",
       [](GameWorld& w) { w.register_id(*w.spawn("Log", SpawnContext::at("x", 0, 0)), "npc:log"); }, "npc:log", 3,
       "refused: Player name 'npc:log' is not available", 0},
      {"a player's faction without an island, connected or not",
       [](GameWorld& w) { (void)world::find_or_create_faction(w, "dan", "dan"); }, "dan", 2,
       "refused: Player name 'dan' is not available", 0},
      {"a computer faction whose island is gone",
       [](GameWorld& w) { (void)world::find_or_create_faction(w, "npc:x", "npc:x Camp"); }, "npc:x", 2,
       "ok: map_npc:x", 2},
  };
  for (const Case& c : cases) {
    InitWorld fixture;
    GameWorld& world = fixture.world;
    c.before(world);
    const std::size_t entities = world.ecs.size();
    EXPECT_EQ(outcome(debug_spawn_faction(world, c.id, c.count)), c.expected) << c.what;
    EXPECT_EQ(pawns_in(world, "map_" + c.id), c.colonists) << c.what;
    if (c.expected.starts_with("refused")) {
      EXPECT_EQ(world.ecs.size(), entities) << c.what << ": a refusal creates nothing";
      // The checks below need the island and goals of an accepted request, which a refused one may
      // not have.
      continue;
    }
    const Carte& map = *world.cartographer.get_map("map_" + c.id);
    EXPECT_EQ(map.display_name, c.id + " Camp");
    EXPECT_EQ(map.owner_id, c.id);
    const Entity faction = *world.entity_by_id(c.id);
    // The goals must point at the new island's own area, not merely have the right names.
    EXPECT_EQ(world.ecs.get<FactionGoals>(faction)->goals, default_debug_faction_goals("map_" + c.id)) << c.what;
  }
}

TEST(DebugSpawnTest, FactionNameLogAndAnExistingComputerFaction) {
  InitWorld fixture;
  GameWorld& world = fixture.world;
  // The handle is kept so that the later checks read this very entity. They would fail if the
  // request made a second faction instead of filling this one.
  const Entity camp = world::find_or_create_faction(world, "npc:x", "npc:x Camp");
  // A goal for another area is planted to show that the list is replaced and not extended.
  world.ecs.get<FactionGoals>(camp)->goals = {{"LogReserve", "elsewhere"}};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(outcome(debug_spawn_faction(world, "npc:x", 0)), "ok: map_npc:x");
  // The log gives the number asked for, 0, although an island made this way receives one colonist.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[game] DebugSpawnFaction 'npc:x' -> area 'map_npc:x' (0 colonists)\n");
  EXPECT_EQ(world.ecs.get<Faction>(camp)->display_name, "npc:x Camp");
  // The goals are written out here, unlike in the table test, which asks the function for its
  // defaults. A change to the defaults is therefore noticed in this place.
  EXPECT_EQ(world.ecs.get<FactionGoals>(camp)->goals,
            (std::vector<FactionGoal>{{"FoodStockpile", "map_npc:x"}, {"LogReserve", "map_npc:x"},
                                      {"WorkbenchInfrastructure", "map_npc:x"}, {"PlankReserve", "map_npc:x"}}));
  (void)debug_spawn_faction(world, "npc:y", 1);
  EXPECT_EQ(world.ecs.get<Faction>(*world.entity_by_id("npc:y"))->display_name, "npc:y Camp");
}

TEST(DebugSpawnTest, OnlyComputerFactionsCountTowardTheFactionBound) {
  // Players' factions, with or without an island, leave the bound to computer factions alone.
  InitWorld fixture;
  GameWorld& world = fixture.world;
  (void)world::find_or_create_faction(world, "dan", "dan");
  (void)initialize_player(world, "ann", "", colonists(1));
  EXPECT_EQ(world::count_computer_factions(world), 0u);
  (void)debug_spawn_faction(world, "dan", 1);
  // "dan" has a faction but no island, so the request is refused and the count must not move.
  EXPECT_EQ(world::count_computer_factions(world), 0u) << "a player's faction is not adopted";
  (void)debug_spawn_faction(world, "npc:a", 1);
  EXPECT_EQ(world::count_computer_factions(world), 1u);
}

TEST(BundledContentTest, FoundsPlayersAndDebugFactions) {
  // ORMELA_SOURCE_DIR has to be defined by the build, and the test reads the data directory of
  // that source tree at run time.
  registry::RegistryLoadResult loaded = registry::Registry::load(std::filesystem::path(ORMELA_SOURCE_DIR) / "data");
  // The message is evaluated only when the check fails, and then the result holds the error string
  // that std::get asks for.
  ASSERT_TRUE(std::holds_alternative<registry::Registry>(loaded)) << std::get<std::string>(loaded);
  GameWorld world(std::move(std::get<registry::Registry>(loaded)), world::Events{});
  EXPECT_EQ(outcome(initialize_player(world, "ann", "", colonists(3))), "ok: map_ann");
  EXPECT_EQ(pawns_in(world, "map_ann"), 3u);
  EXPECT_EQ(outcome(debug_spawn_faction(world, "npc:bandits", 3)), "ok: map_npc:bandits");
  EXPECT_EQ(pawns_in(world, "map_npc:bandits"), 3u);
  for (const colony::ResourceRow& row : colony::kIslandResources) {
    // Island generation ends in a fatal error when a definition is missing, so each resource row
    // must have its counterpart in the data.
    EXPECT_NE(world.registry.get(row.def), nullptr) << row.def;
  }
  // Only the presence of entries is checked, so the data can gain or lose items without touching
  // this test.
  EXPECT_FALSE(get_buildables(world).empty());
  EXPECT_FALSE(get_plantables(world).empty());
}

}  // namespace init_test
}  // namespace ormela::colony
