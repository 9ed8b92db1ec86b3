/*
 * Checks what finished work leaves behind in the world: crafting outputs laid around a workshop
 * and its queue moved on, planting sites turned into plants, and an item id stripped from
 * inventories. Most tests build a Yard, whose registry comes from content(), bring it into the
 * needed state, call the function under test and then read components, item stacks and the dirty
 * set. The flower bed test instead runs a scenario on the bundled registry through planting,
 * relaxing, saving and loading. Set-up empties the dirty set before the call, so that what is read
 * from it afterwards comes from that call. Expected item lists rely on the order in which the
 * store yields entities.
 */
#include "items/work_completion.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "world/game_world.hpp"
#include "world/persistence/world_load.hpp"
#include "world/persistence/world_save.hpp"
#include "orders/actions.hpp"
#include "../support/changed_entities.hpp"
#include "../support/stderr_capture.hpp"
#include "../support/scenario.hpp"

namespace ormela::items {
namespace work_completion_test {

using world::SpawnContext;
using Cells = std::set<I32Pair>;
// Cells run from 0 to 11 on both axes. With the shop at (5,5), the cells two steps away (3 to 7)
// are still on the map, which the fallback search for outputs needs.
constexpr std::uint32_t kSide = 12;
constexpr I32Pair kShop{5, 5};

// Without a max the definition has no item_stack section. Such a kind, Board here, still spawns
// with a stack, but one that is full at 1.
registry::EntityDef item(std::string id, std::optional<std::uint32_t> max) {
  registry::EntityDef def;
  def.id = id;
  def.display_name = id;
  def.render = {1, 1, 1};
  if (max) def.item_stack = registry::ItemStackDef{*max};
  return def;
}

// Every plant is defined as blocking and gets the same sprite, so differences after planting come
// from the sections that content() adds. The render size w by h is what the finished plant's
// footprint is checked against; a separate def.size can make the site larger than that.
registry::EntityDef plant(std::string id, std::uint32_t w, std::uint32_t h) {
  registry::EntityDef def;
  def.id = id;
  def.display_name = id + " Plant";
  def.sprite = {4, 9};
  def.render = {w, h, 3};
  def.blocking = true;
  def.plantable = registry::PlantableDef{{{"Seed", 1, std::nullopt}}, 10.0, false};
  return def;
}

// Each definition exists for a particular case, so changing a number here shifts expectations
// further down. The stack limit of 10, the spoil time of Berry and the growth stages of Oak are
// all repeated as literals in the tests.
registry::Registry content() {
  std::vector<registry::EntityDef> defs = {item("Plank", 10), item("Chip", 10), item("Board", std::nullopt)};
  registry::EntityDef berry = item("Berry", 10);
  berry.edible = registry::EdibleDef{5.0, 4};  // spoils 800 ticks after it is made
  defs.push_back(berry);

  registry::EntityDef oak = plant("Oak", 2, 2);  // grows; a choppable section is not used at planting
  oak.growable = registry::GrowableDef{20.0, {{0, 1}, {1, 1}}, std::nullopt};
  oak.choppable = registry::ChoppableDef{7};
  oak.mineable = registry::MineableDef{8};
  defs.push_back(oak);
  registry::EntityDef bush = plant("Bush", 1, 1);
  bush.harvestable = registry::HarvestableDef{6};
  // The size differs from the 1 by 1 render on purpose: once planted, the bush must lose its Size
  // and free the cells its site blocked.
  bush.size = U32Pair{2, 1};
  defs.push_back(bush);
  registry::EntityDef boulder = plant("Boulder", 1, 1);  // neither grows nor gives a harvest
  boulder.size = U32Pair{2, 2};
  boulder.choppable = registry::ChoppableDef{5};
  defs.push_back(boulder);
  registry::EntityDef bower = plant("Bower", 1, 1);  // rested, relaxed and worked at once planted
  bower.growable = registry::GrowableDef{4.0, {{0, 13}}, std::nullopt};
  bower.leisure_item = registry::LeisureItemDef{0.6};
  bower.sleepable = registry::SleepableDef{0.05};
  bower.workshop = "Potting";
  defs.push_back(bower);

  registry::Registry registry;
  for (registry::EntityDef& def : defs) {
    // The id is copied out first because the same call moves def, id included, into the map.
    std::string id = def.id;
    registry.entities.emplace(std::move(id), std::move(def));
  }
  registry.recipes.push_back(registry::RecipeDef{
      "saw", "Saw", {}, {{"Plank", 2, std::nullopt}, {"Chip", 1, std::nullopt}}, 5.0, {"Workbench"}});
  // Pairs an output kind that the registry does not know with a count of zero, so one recipe
  // covers both odd outputs.
  registry.recipes.push_back(registry::RecipeDef{
      "odd", "Odd", {}, {{"Nothing", 1, std::nullopt}, {"Board", 0, std::nullopt}}, 5.0, {"Workbench"}});
  // Repeats the id "saw" on purpose. A lookup that took this entry would leave one Board instead
  // of Plank and Chip.
  registry.recipes.push_back(
      registry::RecipeDef{"saw", "Second saw", {}, {{"Board", 1, std::nullopt}}, 5.0, {"Workbench"}});
  return registry;
}

// A small world with one workshop at kShop. The shop is spawned raw and its cell is not marked as
// blocked, so a test that needs that has to mark it itself.
struct Yard {
  GameWorld world{content(), world::Events{}};
  Entity shop;

  Yard() {
    world.cartographer.create_map("map_ann", kSide, kSide);
    shop = world.spawn_raw(Position{kShop.first, kShop.second, "map_ann"}, Workshop{"Workbench", 0, 0},
                           WorkshopState{})
               .first;
    // Spawning the shop leaves marks; clearing them lets a test treat a non-empty dirty set as the
    // work of what it does next.
    world.dirty.clear();
  }

  // The result of spawn is dereferenced unchecked, so kind must be one that content() defines. A
  // count above the kind's stack limit is not a case used here.
  Entity put(std::string_view kind, I32Pair cell, std::uint32_t count) {
    return *world.spawn(kind, SpawnContext::at("map_ann", cell.first, cell.second).with_stack_count(count));
  }

  // (kind, cell, count) of every item lying on the map, in store order.
  std::vector<std::tuple<std::string, I32Pair, std::uint32_t>> items() {
    std::vector<std::tuple<std::string, I32Pair, std::uint32_t>> out;
    // An entity needs all three components to be listed, so the shop, which was given no stack,
    // stays out of the result.
    world.ecs.each<Position, EntityType, ItemStack>([&](Entity, const Position& p, EntityType& t, ItemStack& s) {
      out.emplace_back(std::string(t.as_str()), I32Pair{p.x, p.y}, s.count);
    });
    return out;
  }
};

TEST(WorkCompletionTest, OutputCandidatesGoAroundTheWorkshopInAFixedOrder) {
  // The four straight neighbours come first (north, south, west, east), then the four diagonals.
  // North is y - 1, so for (5,5) it is (5,4).
  EXPECT_EQ(workshop_output_neighbors(5, 5),
            (std::vector<I32Pair>{{5, 4}, {5, 6}, {4, 5}, {6, 5}, {4, 4}, {6, 4}, {4, 6}, {6, 6}}));
  // Cells that cannot be written as a position are left out rather than wrapped around.
  const std::int32_t max = std::numeric_limits<std::int32_t>::max();
  // At the largest x the three cells with x + 1 would overflow, so five of the eight remain, in
  // the usual order. The negative y stays in: the list is limited by what the integer type can
  // hold, not by the edges of a map.
  EXPECT_EQ(workshop_output_neighbors(max, 0),
            (std::vector<I32Pair>{{max, -1}, {max, 1}, {max - 1, 0}, {max - 1, -1}, {max - 1, 1}}));
}

TEST(WorkCompletionTest, PickingTheOutputCell) {
  struct Case {
    std::string what;
    std::function<void(Yard&)> setup;
    std::string kind;
    std::uint32_t count;
    std::optional<I32Pair> expected;
  };
  const auto nothing = [](Yard&) {};
  // The whole batch must fit on one cell and is not split. With a limit of 10, a stack of 9 takes
  // 1 more (9 + 1 = 10), but a batch of 2 would make 11 and goes on to the next candidate, south.
  const std::vector<Case> cases = {
      {"all free: north", nothing, "Plank", 2, I32Pair{5, 4}},
      {"north blocked: south", [](Yard& y) { y.world.cartographer.set_blocking("map_ann", 5, 4, true); }, "Plank", 2,
       I32Pair{5, 6}},
      {"north holds another kind", [](Yard& y) { y.put("Chip", {5, 4}, 1); }, "Plank", 2, I32Pair{5, 6}},
      {"north stack of 9/10 takes 1", [](Yard& y) { y.put("Plank", {5, 4}, 9); }, "Plank", 1, I32Pair{5, 4}},
      {"north stack of 9/10 cannot take 2", [](Yard& y) { y.put("Plank", {5, 4}, 9); }, "Plank", 2, I32Pair{5, 6}},
      {"a stack of 1/1 never has room", [](Yard& y) { y.put("Board", {5, 4}, 1); }, "Board", 1, I32Pair{5, 6}},
      {"stale food does not take fresh food",
       [](Yard& y) {
         y.put("Berry", {5, 4}, 1);
         // The berry is put down before the clock moves, so the stack keeps the earlier time while
         // the new output counts as made now. Together with the tick 400 case this pins the limit:
         // a gap of 400 ticks still merges, 401 does not.
         y.world.tick = 401;
       },
       "Berry", 1, I32Pair{5, 6}},
      {"food made close together shares a stack",
       [](Yard& y) {
         y.put("Berry", {5, 4}, 1);
         y.world.tick = 400;
       },
       "Berry", 1, I32Pair{5, 4}},
      {"every neighbour blocked",
       [](Yard& y) {
         // With no candidate left the picker gives nullopt. Looking further out is a separate
         // step, seen in the finalize_crafting test with taken neighbours.
         for (const I32Pair& c : workshop_output_neighbors(5, 5)) y.world.cartographer.set_blocking("map_ann", c.first, c.second, true);
       },
       "Plank", 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new yard, since the setups leave stacks, blocked cells and a moved clock
    // behind.
    Yard yard;
    c.setup(yard);
    EXPECT_EQ(pick_workshop_output_tile(yard.world, "map_ann", 5, 5, EntityType(c.kind), c.count), c.expected);
  }
}

TEST(WorkCompletionTest, OutputsGoNextToTheWorkshopAndMergeIntoTheStacksOfTheirKind) {
  Yard yard;
  // The shop's queue is empty here: what is made follows from the recipe id passed in, not from
  // the front of the queue. Plank is placed first and takes north, so Chip finds another kind
  // there and goes south.
  finalize_crafting(yard.world, yard.shop, "saw");
  using Items = std::vector<std::tuple<std::string, I32Pair, std::uint32_t>>;
  EXPECT_EQ(yard.items(), (Items{{"Plank", {5, 4}, 2}, {"Chip", {5, 6}, 1}}));
  // The stacks there have room, so the next outputs join them instead of lying beside them.
  finalize_crafting(yard.world, yard.shop, "saw");
  EXPECT_EQ(yard.items(), (Items{{"Plank", {5, 4}, 4}, {"Chip", {5, 6}, 2}}));
  // One occupant shows that the second batch raised the count of the existing stack (2 + 2 = 4)
  // rather than adding a second entity on the cell.
  EXPECT_EQ(yard.world.tile_occupancy_count("map_ann", 5, 4), 1u);
}

TEST(WorkCompletionTest, WithNoFreeNeighbourOutputsLandOnTheNearestCellWalksReachAndTheLineSaysWhere) {
  // The workshop blocks its own cell, and every neighbour holds a full stack of another kind or is
  // walled: the outputs go two cells out, where a walk to the workshop still reaches them. Walled in
  // all round, the workshop keeps them on its own cell: no cell near is one a walk gets to.
  using Items = std::vector<std::tuple<std::string, I32Pair, std::uint32_t>>;
  struct Case {
    const char* what;
    bool walled;
    Items expected;  // after the neighbours' own stacks
    std::string log;
  };
  // Each output looks for its own cell and logs its own line before the closing one. Plank takes
  // (3,3), so Chip, being another kind, moves on to (4,3). On the workshop's own cell that rule no
  // longer holds, and both kinds lie together on (5,5).
  const std::vector<Case> cases = {
      {"neighbours taken", false, {{"Plank", {3, 3}, 2}, {"Chip", {4, 3}, 1}},
       "[world] Workshop at (5,5) in 'map_ann' has no adjacent drop tile; spawning output at (3,3)\n"
       "[world] Workshop at (5,5) in 'map_ann' has no adjacent drop tile; spawning output at (4,3)\n"
       "[world] Crafting 'saw' complete, outputs spawned\n"},
      {"neighbours walled", true, {{"Plank", {5, 5}, 2}, {"Chip", {5, 5}, 1}},
       "[world] Workshop at (5,5) in 'map_ann' has no adjacent drop tile; spawning output on workshop tile\n"
       "[world] Workshop at (5,5) in 'map_ann' has no adjacent drop tile; spawning output on workshop tile\n"
       "[world] Crafting 'saw' complete, outputs spawned\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Yard yard;
    // The raw spawned shop does not block its cell, so the mark is made by hand. The outputs can
    // still end up on this cell in the walled case, blocked or not.
    yard.world.cartographer.set_blocking("map_ann", 5, 5, true);
    for (const I32Pair& cell : workshop_output_neighbors(5, 5)) {
      if (c.walled) {
        yard.world.cartographer.set_blocking("map_ann", cell.first, cell.second, true);
      } else {
        // One Board is already a full stack, and of a kind the recipe does not make, so the cell
        // can take neither output.
        yard.put("Board", cell, 1);
      }
    }
    // Eight stacks lie here in the first case and none in the second. New stacks come after them
    // in store order, so skipping this many leaves just the outputs.
    const std::size_t before = yard.items().size();
    // Capture begins after the set-up, so the text compared below holds only what
    // finalize_crafting writes.
    testing_support::StderrCapture log;
    finalize_crafting(yard.world, yard.shop, "saw");
    const Items all = yard.items();
    EXPECT_EQ(Items(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.expected);
    EXPECT_EQ(log.text(), c.log);
  }
}

TEST(WorkCompletionTest, UnknownOutputKindsSpawnNothingAndCountZeroGivesOne) {
  Yard yard;
  finalize_crafting(yard.world, yard.shop, "odd");
  using Items = std::vector<std::tuple<std::string, I32Pair, std::uint32_t>>;
  // The unknown kind is skipped without ending the recipe and uses up no cell, so Board still gets
  // north. Its count of 0 is raised to 1.
  EXPECT_EQ(yard.items(), (Items{{"Board", {5, 4}, 1}}));
}

TEST(WorkCompletionTest, FinishingARecipeMovesTheQueueOn) {
  Yard yard;
  WorkshopState& state = *yard.world.ecs.get<WorkshopState>(yard.shop);
  // "saw" stands at both ends to show that finishing it removes a single entry from the front, not
  // each entry with that id.
  state.queue = {"saw", "odd", "saw"};
  state.work_done = 4.0;
  state.work_required = 5.0;
  state.craft_inputs_delivered.insert_or_assign(EntityType("Log"), 2);
  // queue_count on Workshop repeats the length of the queue held in WorkshopState. The two must
  // change together, here from 3 to 2.
  yard.world.ecs.get<Workshop>(yard.shop)->queue_count = 3;
  yard.world.ecs.insert(yard.shop, SuspendedWorkOrder{10, "Missing Log"});

  finalize_crafting(yard.world, yard.shop, "saw");
  // Fetched again so that the checks do not depend on the earlier reference staying valid while
  // finalize_crafting changes the entity's components.
  const WorkshopState& after = *yard.world.ecs.get<WorkshopState>(yard.shop);
  EXPECT_EQ(after.queue, (std::vector<std::string>{"odd", "saw"}));
  EXPECT_EQ(after.work_done, 0.0);
  EXPECT_EQ(after.work_required, 0.0);
  // Progress and delivered inputs belong to the recipe just finished, so the next one in the queue
  // starts from nothing.
  EXPECT_TRUE(after.craft_inputs_delivered.empty());
  EXPECT_EQ(yard.world.ecs.get<Workshop>(yard.shop)->queue_count, 2u);
  EXPECT_FALSE(yard.world.ecs.has<SuspendedWorkOrder>(yard.shop));
  EXPECT_TRUE(yard.world.dirty.contains(yard.shop));
  // The first recipe of that id in file order made the outputs, not the later one.
  EXPECT_EQ(yard.items().size(), 2u);
}

// Both failures must be found before anything is changed: no output appears, the queue keeps its
// entry and nothing is marked dirty.
TEST(WorkCompletionTest, AnUnknownRecipeOrAWorkshopWithoutPositionChangesNothing) {
  for (const bool unplaced : {false, true}) {
    SCOPED_TRACE(unplaced);
    Yard yard;
    yard.world.ecs.get<WorkshopState>(yard.shop)->queue = {"saw"};
    // Neither this call nor the direct write to the queue marks the shop, so the dirty set can be
    // expected to be empty without another clear.
    if (unplaced) yard.world.clear_position(yard.shop);
    finalize_crafting(yard.world, yard.shop, unplaced ? "saw" : "nope");
    EXPECT_EQ(yard.world.ecs.get<WorkshopState>(yard.shop)->queue, (std::vector<std::string>{"saw"}));
    EXPECT_TRUE(yard.items().empty());
    EXPECT_TRUE(yard.world.dirty.empty());
  }
}

// A planting site as the planting order leaves it, with its footprint's cells marked blocked.
Entity site(Yard& yard, std::string_view kind, I32Pair at) {
  SpawnContext ctx = SpawnContext::at("map_ann", at.first, at.second);
  ctx.planting_blueprint = true;
  const Entity e = *yard.world.spawn(kind, std::move(ctx));
  yard.world.ecs.insert(e, BeingPlanted{10.0, {}});
  yard.world.ecs.insert(e, Owner{"ann"});
  // Moves the sprite away from the definition's 4, so the later check on Render proves that
  // finalize_planting put the plant's own sprite back.
  yard.world.ecs.get<Render>(e)->sprite_x = 28;
  const Size* size = yard.world.ecs.get<Size>(e);
  // An entity without Size counts as 1 by 1. Finished plants follow the same convention, so a 1 by
  // 1 plant is expected to have no Size at all.
  const U32Pair fp = size ? U32Pair{size->width, size->height} : U32Pair{1, 1};
  // The marks cover the site's footprint, which may be larger than the plant's. A 2 by 1 footprint
  // at (1,1) blocks (1,1) and (2,1), and the finished plant must not leave the second one behind.
  for (std::uint32_t dy = 0; dy < fp.second; ++dy) {
    for (std::uint32_t dx = 0; dx < fp.first; ++dx) {
      yard.world.cartographer.set_blocking("map_ann", at.first + static_cast<std::int32_t>(dx),
                                           at.second + static_cast<std::int32_t>(dy), true);
    }
  }
  yard.world.dirty.clear();
  return e;
}

// Scans the whole map rather than the footprint, so a mark left on or made at an unexpected cell
// shows up as well.
Cells blocked(const GameWorld& world) {
  Cells out;
  for (std::int32_t y = 0; y < static_cast<std::int32_t>(kSide); ++y) {
    for (std::int32_t x = 0; x < static_cast<std::int32_t>(kSide); ++x) {
      if (world.cartographer.is_marked_blocked("map_ann", x, y)) out.insert({x, y});
    }
  }
  return out;
}

TEST(WorkCompletionTest, AFinishedPlantingBecomesItsPlant) {
  struct Case {
    std::string kind;
    std::optional<Size> size;
    Cells blocked;
    bool blocking;
    bool growable;
    bool harvestable;
    std::optional<std::uint32_t> choppable;
    std::optional<std::uint32_t> mineable;
  };
  // All three definitions ask for blocking and two have a choppable section, yet only Boulder ends
  // up with either. Oak grows and Bush gives a harvest, so both become walkable, and Oak gets no
  // Choppable although its Mineable is applied.
  const std::vector<Case> cases = {
      {"Oak", Size{2, 2}, {}, false, true, false, std::nullopt, 8},
      {"Bush", std::nullopt, {}, false, false, true, std::nullopt, std::nullopt},
      // Keeps blocking, and only on the plant's own cell now that its footprint is 1 by 1.
      {"Boulder", std::nullopt, {{1, 1}}, true, false, false, 5, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Yard yard;
    const Entity e = site(yard, c.kind, {1, 1});
    const std::string id = *yard.world.get_string_id(e);
    // Read before finishing, so the comparison afterwards catches a plant that is entered on its
    // cell twice or dropped from it.
    const std::uint32_t occupancy = yard.world.tile_occupancy_count("map_ann", 1, 1);
    finalize_planting(yard.world, e);

    // Width and height come from the definition's render size, not from the site's. Boulder's site
    // is 2 by 2 by its size, but the plant is drawn 1 by 1.
    EXPECT_EQ(*yard.world.ecs.get<Render>(e), (Render{4, 9, c.size ? 2u : 1u, c.size ? 2u : 1u, 3}));
    EXPECT_EQ(*yard.world.ecs.get<Name>(e), (Name{c.kind + " Plant", c.kind + " Plant", ""}));
    EXPECT_FALSE(yard.world.ecs.has<BeingPlanted>(e));
    const Size* size = yard.world.ecs.get<Size>(e);
    EXPECT_EQ(size ? std::optional<Size>(*size) : std::nullopt, c.size);
    EXPECT_EQ(blocked(yard.world), c.blocked);
    EXPECT_EQ(yard.world.ecs.has<Blocking>(e), c.blocking);
    EXPECT_EQ(yard.world.ecs.has<Growable>(e), c.growable);
    EXPECT_EQ(yard.world.ecs.has<GrowthSprites>(e), c.growable);
    EXPECT_EQ(yard.world.ecs.has<Harvestable>(e), c.harvestable);
    const Choppable* chop = yard.world.ecs.get<Choppable>(e);
    EXPECT_EQ(chop ? std::optional(chop->work_required) : std::nullopt, c.choppable);
    const Mineable* mine = yard.world.ecs.get<Mineable>(e);
    EXPECT_EQ(mine ? std::optional(mine->work_required) : std::nullopt, c.mineable);
    // Finished in place: same entity and id, still owned and plantable, counted once.
    EXPECT_EQ(yard.world.get_string_id(e), id);
    EXPECT_TRUE(yard.world.ecs.has<Plantable>(e));
    EXPECT_EQ(yard.world.ecs.get<Owner>(e)->id, "ann");
    EXPECT_EQ(yard.world.tile_occupancy_count("map_ann", 1, 1), occupancy);
    EXPECT_TRUE(yard.world.dirty.contains(e));
  }
}

// Which of the components a blueprint lacks the entity carries, in a fixed order.
std::vector<bool> working_components(const GameWorld& world, Entity e) {
  // Tells only whether each component is present, not what it holds, so two equal results can
  // still hide differing values.
  const world::EntityStore& ecs = world.ecs;
  return {ecs.has<Choppable>(e), ecs.has<Mineable>(e),      ecs.has<Harvestable>(e), ecs.has<Workshop>(e),
          ecs.has<WorkshopState>(e), ecs.has<Sleepable>(e), ecs.has<LeisureItem>(e), ecs.has<Growable>(e),
          ecs.has<GrowthSprites>(e)};
}

TEST(WorkCompletionTest, APlantedPlantCarriesWhatASpawnedOneOfItsKindCarries) {
  for (const std::string kind : {"Oak", "Bush", "Boulder", "Bower"}) {
    SCOPED_TRACE(kind);
    Yard yard;
    const Entity planted = site(yard, kind, {1, 1});
    finalize_planting(yard.world, planted);
    // Placed at (8,8) to stay clear of the planted one, whose site covers at most the cells from
    // (1,1) to (2,2).
    const Entity spawned = *yard.world.spawn(kind, SpawnContext::at("map_ann", 8, 8));
    EXPECT_EQ(working_components(yard.world, planted), working_components(yard.world, spawned));
  }
  // Comparing presence alone would miss wrong values, so Bower's are checked here. It still has
  // growing to do, yet its rest, leisure and workshop parts are there at once.
  Yard yard;
  const Entity bower = site(yard, "Bower", {1, 1});
  finalize_planting(yard.world, bower);
  EXPECT_EQ(*yard.world.ecs.get<LeisureItem>(bower), LeisureItem{0.6});
  EXPECT_EQ(*yard.world.ecs.get<Sleepable>(bower), Sleepable{0.05});
  EXPECT_EQ(yard.world.ecs.get<Workshop>(bower)->workshop_type, "Potting");
}

// The bundled Flower Bed is a leisure spot however it came to be: planted by a colonist (who then
// relaxes at it), spawned, or loaded from a save of either.
TEST(WorkCompletionTest, AFlowerBedIsALeisureSpotPlantedSpawnedOrLoaded) {
  // The two tick counts are upper limits for run_until, not expected durations; a wait ends as
  // soon as its condition holds.
  constexpr std::uint64_t kPlantingTicks = 600;
  constexpr std::uint64_t kRelaxTicks = 600;
  constexpr double kLowMood = 10.0;
  const LeisureItem bed_leisure{0.6};
  testing::Scenario s(testing::bundled_registry());
  s.area("map_ann", 16, 8);
  const Entity colonist = s.spawn("Colonist", "map_ann", 1, 1, "ann");
  s.spawn("FlowerSeed", "map_ann", 3, 1);
  s.command([](GameWorld& w) {
    const Entity faction = world::find_or_create_faction(w, "ann", "ann");
    // A failed ASSERT leaves only this lambda. If no site was created, the ASSERT on beds.size()
    // further down is what ends the test.
    ASSERT_TRUE(orders::create_planting(w, faction, "map_ann", "FlowerBed", 6, 4).ok());
  });
  s.run(1);
  const std::span<const Entity> beds = s.world().candidates().of_type_in_area("FlowerBed", "map_ann");
  ASSERT_EQ(beds.size(), 1u);
  // The entity is copied out at once because the span only views the candidate index, which later
  // ticks may change.
  const Entity planted = beds.front();
  EXPECT_FALSE(s.world().ecs.has<LeisureItem>(planted));  // a site is no leisure spot yet
  ASSERT_TRUE(s.run_until([&] { return !s.world().ecs.has<BeingPlanted>(planted); }, kPlantingTicks));
  EXPECT_EQ(*s.world().ecs.get<LeisureItem>(planted), bed_leisure);

  // Mood is lowered only once the bed is finished, to give the colonist a reason to relax. The
  // quality of 0.6 in the awaited line is the bed's own leisure value.
  s.world().ecs.get<Mood>(colonist)->current = kLowMood;
  EXPECT_TRUE(s.run_until([&] { return !s.lines_with("[jobs] Relaxed at quality 0.6").empty(); }, kRelaxTicks));

  const Entity spawned = s.spawn("FlowerBed", "map_ann", 10, 4);
  EXPECT_EQ(*s.world().ecs.get<LeisureItem>(spawned), bed_leisure);

  GameWorld loaded(testing::bundled_registry(), testing::registered_behaviours());
  // The load reports an error through its optional, so nullopt means success.
  ASSERT_EQ(world::persistence::load_from_json(loaded, world::persistence::save_to_json(s.world()).text),
            std::nullopt);
  // Having the component is not enough after a load: the bed must also be in the candidate index,
  // so both are checked.
  const std::span<const Entity> leisure = loaded.candidates().in_area(world::CandidateClass::LeisureItem, "map_ann");
  for (const Entity before : {planted, spawned}) {
    // Entities are matched by string id, since a handle from the saved world need not mean the
    // same entity in the loaded one.
    const std::optional<Entity> after = loaded.entity_by_id(s.id(before));
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(*loaded.ecs.get<LeisureItem>(*after), bed_leisure);
    EXPECT_NE(std::find(leisure.begin(), leisure.end(), *after), leisure.end());
  }
}

TEST(WorkCompletionTest, GrowthAndHarvestOfANewPlant) {
  Yard yard;
  const Entity oak = site(yard, "Oak", {1, 1});
  // Starts at x = 6, well clear of the oak's site, so finishing one plant cannot touch the cells
  // of the other.
  const Entity bush = site(yard, "Bush", {6, 1});
  finalize_planting(yard.world, oak);
  finalize_planting(yard.world, bush);
  // Growth starts at zero. The 20.0 is taken from the definition, and the final 2 is the number of
  // its stages, {0, 1} and {1, 1}.
  EXPECT_EQ(*yard.world.ecs.get<Growable>(oak), (Growable{0.0, 20.0, 0, 2}));
  EXPECT_EQ(yard.world.ecs.get<GrowthSprites>(oak)->stages, (std::vector<U32Pair>{{0, 1}, {1, 1}}));
  EXPECT_EQ(*yard.world.ecs.get<Harvestable>(bush), (Harvestable{true, 6}));
}

// Each case breaks one thing on an otherwise complete site. Finishing must then do nothing at all:
// the site keeps BeingPlanted, gains no plant component and is not marked dirty.
TEST(WorkCompletionTest, SitesMissingAPieceAreNotPlanted) {
  struct Case {
    std::string what;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*spoil)(GameWorld&, Entity);
  };
  const std::vector<Case> cases = {
      {"no entity type", [](GameWorld& w, Entity e) { w.ecs.remove<EntityType>(e); }},
      {"no plantable", [](GameWorld& w, Entity e) { w.ecs.remove<Plantable>(e); }},
      {"no position", [](GameWorld& w, Entity e) { w.clear_position(e); }},
      {"unknown definition", [](GameWorld& w, Entity e) { w.ecs.insert(e, EntityType("Gone")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Yard yard;
    const Entity e = site(yard, "Oak", {1, 1});
    c.spoil(yard.world, e);
    finalize_planting(yard.world, e);
    EXPECT_TRUE(yard.world.ecs.has<BeingPlanted>(e));
    EXPECT_FALSE(yard.world.ecs.has<Growable>(e));
    EXPECT_TRUE(yard.world.dirty.empty());
  }
}

TEST(WorkCompletionTest, ASpoiledItemLeavesEveryInventory) {
  // An empty registry will do, because stripping compares id strings only and needs no entity or
  // definition called "food".
  GameWorld world(registry::Registry{}, world::Events{});
  // Holds the id twice, with another item between, to show that both copies go and the rest stays.
  const Entity twice = world.spawn_raw(Inventory{{"food", "rock", "food"}, 5}).first;
  const Entity once = world.spawn_raw(Inventory{{"food"}, 5}).first;
  const Entity other = world.spawn_raw(Inventory{{"rock"}, 5}).first;
  world.dirty.clear();
  strip_item_from_all_inventories(world, "food");
  EXPECT_EQ(world.ecs.get<Inventory>(twice)->items, (std::vector<std::string>{"rock"}));
  EXPECT_TRUE(world.ecs.get<Inventory>(once)->items.empty());
  EXPECT_EQ(world.ecs.get<Inventory>(other)->items, (std::vector<std::string>{"rock"}));
  // The set must match exactly: an inventory that never held the item must not be reported as
  // changed.
  EXPECT_EQ(testing_support::changed_entities(world), (std::unordered_set<Entity>{twice, once}));
}

}  // namespace work_completion_test
}  // namespace ormela::items
