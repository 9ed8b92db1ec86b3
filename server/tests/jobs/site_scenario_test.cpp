// Building, planting and crafting through the whole tick pipeline: a colonist fetches materials to
// a blueprint or a planting site and works it, fetches a recipe's inputs to a workshop and crafts,
// and leaves a site it cannot supply suspended with the reason instead of trying again every tick.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "../support/scenario.hpp"
#include "world/faction_ownership.hpp"
#include "world/job_model.hpp"
#include "orders/actions.hpp"
#include "orders/colony_orders.hpp"
#include "items/item_stack.hpp"
#include "items/worked_from.hpp"
#include "world/designation.hpp"
#include "world/pathfinding.hpp"

namespace ormela::jobs {
namespace site_scenario_test {

using world::Entity;
using world::Job;
using world::JobType;

using namespace testing::scenario_names;

// Builds on the shared scenario registry. A Shed takes two Planks and 10 units of work, a Sapling
// one Seed and 5, and one Log becomes four Planks at a Bench. Log and Colonist are not added here,
// so the tests depend on `scenario_registry()` to bring them; changing an amount here shifts the
// counts expected further down.
registry::Registry site_registry() {
  registry::Registry r = testing::scenario_registry();
  add_def(r, haulable_item_def("Plank", 10));
  add_def(r, haulable_item_def("Seed", 10));
  testing::add_def(r, testing::buildable_def("Shed", {testing::items("Plank", 2)}, 10.0));
  testing::add_def(r, testing::plantable_def("Sapling", {testing::items("Seed", 1)}, 5.0));
  testing::add_def(r, testing::workshop_def("Bench", std::nullopt, false));
  r.recipes.push_back(
      testing::recipe_def("planks", "Planks", {testing::items("Log", 1)}, {testing::items("Plank", 4)}, 5.0, "Bench"));
  return r;
}

// The stacks of a kind lying on the map: (x, y, count), in store order.
std::vector<std::tuple<std::int32_t, std::int32_t, std::uint32_t>> stacks_of(Scenario& s, std::string_view kind) {
  // Visits just the entities that have a position, a type and a stack, so a stack without a
  // position does not show up in the result. The counts the tests take from it are therefore of
  // goods lying on a map.
  std::vector<std::tuple<std::int32_t, std::int32_t, std::uint32_t>> out;
  s.world().ecs.each<Position, EntityType, ItemStack>(
      [&](Entity, const Position& p, const EntityType& t, const ItemStack& st) {
        if (t == kind) out.emplace_back(p.x, p.y, st.count);
      });
  return out;
}

// The size is checked with EXPECT because a function that returns a value cannot use ASSERT. The
// test therefore runs on after a mismatch: with nothing found it goes on with a default entity,
// with several it goes on with the first.
Entity only(const std::vector<Entity>& found) {
  EXPECT_EQ(found.size(), 1u);
  return found.empty() ? Entity{} : found.front();
}

// Places the order the way a player's command would and then finds the new site by collecting
// whatever is under construction. That works just while no other blueprint exists in the world, so
// a test calls it at most once per scenario.
Entity shed_blueprint(Scenario& s, std::int32_t x, std::int32_t y) {
  EXPECT_TRUE(std::holds_alternative<world::Done>(
      orders::create_construction(s.world(), "ana", "map_a", "Shed", x, y, std::nullopt)));
  return only(s.world().ecs.collect<UnderConstruction>());
}

// Spawns the entity first and then overwrites the count its definition gave it. The kind must be
// one that comes with an `ItemStack`, since the pointer is used unchecked, and nothing here holds
// the count to the stack's maximum.
Entity spawn_stack(Scenario& s, std::string_view kind, std::int32_t x, std::int32_t y, std::uint32_t count) {
  const Entity e = s.spawn(kind, "map_a", x, y);
  s.world().ecs.get<ItemStack>(e)->count = count;
  return e;
}

// A bench of ana's at (x, y) with the recipe queued and the pickup radius set.
Entity bench(Scenario& s, std::int32_t x, std::int32_t y, std::uint32_t radius) {
  const Entity e = s.spawn("Bench", "map_a", x, y, "ana");
  const std::string id = s.id(e);
  EXPECT_TRUE(std::holds_alternative<world::Done>(orders::update_workshop_radius(s.world(), "ana", id, radius)));
  // One batch is already queued when the helper returns. A test that wants three batches queues
  // two more itself.
  EXPECT_TRUE(std::holds_alternative<world::Done>(orders::queue_recipe(s.world(), "ana", id, "planks")));
  return e;
}

// Follows one blueprint through fetch, delivery, work and finish. The Shed needs 2 planks and the
// stack holds 5, so the pick-up has to be a partial one and a single delivery has to fill the
// site.
TEST(SiteScenarioTest, ABlueprintIsBuiltFromPlanksLyingNearbyAndFinishedInTheTickItsWorkEnds) {
  Scenario s(site_registry());
  s.area("map_a", 14, 6).subscribe("map_a");
  const Entity ana = s.spawn("Colonist", "map_a", 1, 2, "ana");
  spawn_stack(s, "Plank", 3, 2, 5);
  const Entity shed = shed_blueprint(s, 9, 2);

  // Stops at the first tick in which the blueprint mark is gone, which makes `s.last()` below the
  // very tick that finished the shed.
  ASSERT_TRUE(s.run_until([&] { return !s.world().ecs.has<UnderConstruction>(shed); }, 150));
  EXPECT_EQ(s.lines_with("[jobs] PickUp"), (std::vector<std::string>{"[jobs] PickUp partial: 2 from stack on ground"}));
  EXPECT_EQ(s.lines_with("[jobs] Deliver"),
            (std::vector<std::string>{"[jobs] Deliver: Plank x2 to blueprint (0 row(s) still needed)"}));
  const std::vector<std::string>& log = s.last().log;
  // Searches the log of that last tick alone. Finding both lines there shows that the work ended
  // and the building was finalized in the same tick, and comparing the iterators shows in which
  // order.
  const auto built = std::find(log.begin(), log.end(), "[jobs] Build: construction complete");
  const auto finished = std::find(log.begin(), log.end(), "[world] Construction 'Shed' finalized at (9,2)");
  ASSERT_NE(built, log.end());
  ASSERT_NE(finished, log.end()) << "finished in the tick the work ended";
  EXPECT_LT(built, finished);
  // 5 planks less the 2 picked up leave a stack of 3 on the original cell (3,2).
  EXPECT_EQ(stacks_of(s, "Plank"), (std::vector<std::tuple<std::int32_t, std::int32_t, std::uint32_t>>{{3, 2, 3}}))
      << "the rest of the planks stays where it lay";
  EXPECT_TRUE(s.world().ecs.get<Inventory>(ana)->items.empty());
  EXPECT_FALSE(s.world().ecs.has<Reserved>(shed));
  EXPECT_TRUE(s.lines_with("MoveTo failed").empty());
}

// Finishing a building makes its cells blocking, so whatever lies there has to be moved, and the
// nearest free cell is not good enough if nobody can walk to it. Here (2,3) touches the footprint
// but has walls to its north, west and south, so it is the wrong answer for both items.
TEST(SiteScenarioTest, AWorkbenchFinishedOverItemsLeavesThemOnOpenCellsThatPawnsCanReach) {
  // The bundled 2x1 Workbench goes up on (3,3)-(4,3), where a stone and a seed lie. West of it is a
  // cell walled in on every other side: once the workbench stands, a pocket no walk gets into.
  Scenario s(testing::bundled_registry());
  s.area("map_a", {"..........",
                   "..........",
                   ".###......",
                   ".#........",
                   ".###......",
                   "..........",
                   ".........."});
  const Entity stone = spawn_stack(s, "Stone", 3, 3, 2);
  const Entity seed = spawn_stack(s, "CarrotSeed", 4, 3, 1);
  // Four logs at (6,6) to (9,6) supply the bundled workbench; the rest of the map holds no other
  // log.
  for (std::int32_t x = 6; x < 10; ++x) s.spawn("Log", "map_a", x, 6);
  const Entity ana = s.spawn("Colonist", "map_a", 8, 1, "ana");
  ASSERT_TRUE(std::holds_alternative<world::Done>(
      orders::create_construction(s.world(), "ana", "map_a", "Workbench", 3, 3, std::nullopt)));
  const Entity bench = only(s.world().ecs.collect<UnderConstruction>());

  ASSERT_TRUE(s.run_until([&] { return !s.world().ecs.has<UnderConstruction>(bench); }, 1500));
  ASSERT_TRUE(s.world().ecs.has<Workshop>(bench));
  // The builder's cell after the work is the starting point for the reachability check, because
  // the finished bench has changed which cells connect.
  const Position* builder = s.world().ecs.get<Position>(ana);
  for (const Entity item : {stone, seed}) {
    const Position* at = s.world().ecs.get<Position>(item);
    ASSERT_NE(at, nullptr) << s.id(item);
    EXPECT_FALSE(s.world().cartographer.is_blocking("map_a", at->x, at->y)) << s.id(item) << " left under the bench";
    EXPECT_NE((I32Pair{at->x, at->y}), (I32Pair{2, 3})) << s.id(item) << " put in the pocket";
    EXPECT_FALSE(world::path_ruled_out({builder->x, builder->y}, {at->x, at->y}, "map_a", s.world().cartographer))
        << s.id(item) << " out of reach at (" << at->x << "," << at->y << ")";
  }
  EXPECT_EQ(s.world().ecs.get<ItemStack>(stone)->count, 2u);
  EXPECT_EQ(s.world().ecs.get<ItemStack>(seed)->count, 1u);
  // The bench covers two cells but is expected in the count at (3,3) alone, with 0 at (4,3). A
  // stone or seed that was moved without its occupancy being updated would show here as 2 or as 1.
  EXPECT_EQ(s.world().tile_occupancy_count("map_a", 3, 3), 1u) << "only the bench is counted on its cells";
  EXPECT_EQ(s.world().tile_occupancy_count("map_a", 4, 3), 0u);
}

// A pocket walled in below row 2 whose one way in is the gap at (4,2)-(5,2) (`wide`) or at (4,2): a
// footprint on the gap closes it, and the ring around that footprint has more cells in the pocket
// than on the open side above, where the workers stand.
std::vector<std::string> pocket_rows(bool wide) {
  // In the wide layout the ring around (4,2)-(5,2) has four open cells in the pocket, (3,3) to
  // (6,3), against two above, (4,1) and (5,1). In the narrow one the ring around (4,2) has three
  // below, (3,3) to (5,3), against (4,1) alone. A choice made by the number of free cells would
  // pick the wrong side in both.
  if (wide) return {"..........", "...#..#...", "####..####", "#........#", "#........#", "##########"};
  return {"..........", "...#.#....", "####.#####", "#........#", "#........#", "##########"};
}

// Whether every stack of the kind lies on an open cell that a walk from the open side reaches.
void expect_on_the_open_side(Scenario& s, std::string_view kind) {
  // Walks start from (0,0), which must be an open cell on the workers' side; both layouts of
  // `pocket_rows` have it so. With no stack of the kind the loop checks nothing and passes, so
  // callers first make sure that something is lying there.
  for (const auto& [x, y, count] : stacks_of(s, kind)) {
    EXPECT_FALSE(s.world().cartographer.is_blocking("map_a", x, y)) << kind << " at (" << x << "," << y << ")";
    EXPECT_FALSE(world::path_ruled_out({0, 0}, {x, y}, "map_a", s.world().cartographer))
        << kind << " out of the workers' reach at (" << x << "," << y << ")";
  }
}

// Covers two moments at which goods are put down beside the same bench: when it is finished over a
// stone, and when its crafts produce planks. Once it stands on the gap the pocket is shut, so a
// stack on the lower side would be lost to the colonist above.
TEST(SiteScenarioTest, AWorkbenchThatClosesAPocketPutsTheStoneUnderItAndEveryPlankOnItsWorkersSide) {
  Scenario s(testing::bundled_registry());
  s.area("map_a", pocket_rows(true));
  spawn_stack(s, "Stone", 4, 2, 2);
  // The zone covers (7,0) to (9,0), so the logs at (8,0) lie in ana's own stockpile when the
  // recipes look for their input.
  orders::create_zone(s.world(), "ana", "map_a", 7, 0, 3, 1, ZoneType::Stockpile, false);
  spawn_stack(s, "Log", 8, 0, 6);  // four to build the bench, two to saw
  s.spawn("Colonist", "map_a", 9, 1, "ana");
  ASSERT_TRUE(std::holds_alternative<world::Done>(
      orders::create_construction(s.world(), "ana", "map_a", "Workbench", 4, 2, std::nullopt)));
  const Entity bench = only(s.world().ecs.collect<UnderConstruction>());
  ASSERT_TRUE(s.run_until([&] { return !s.world().ecs.has<UnderConstruction>(bench); }, 2000));
  ASSERT_EQ(stacks_of(s, "Stone").size(), 1u);
  expect_on_the_open_side(s, "Stone");

  // Two batches turn the two remaining logs into 2 x 4 = 8 planks, the total waited for below.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(std::holds_alternative<world::Done>(orders::queue_recipe(s.world(), "ana", s.id(bench), "planks")));
  }
  // Adds up units rather than counting stacks, because the planks of two batches may lie merged in
  // one stack or spread over several.
  const auto planks = [&] {
    std::uint32_t units = 0;
    for (const auto& [x, y, count] : stacks_of(s, "Plank")) units += count;
    return units;
  };
  ASSERT_TRUE(s.run_until([&] { return planks() == 8; }, 2000));
  expect_on_the_open_side(s, "Plank");
  // Checked after both crafts, so the record must be absent not just when the bench is finished
  // but also once it has been used.
  EXPECT_FALSE(s.world().ecs.has<items::WorkedFrom>(bench)) << "forgotten once the bench stands";
}

// The same rule for a harvest: the products must land on the side the harvester worked from. The
// tree stands in the one-cell gap and blocks it, with three open pocket cells around it against
// one on the open side.
TEST(SiteScenarioTest, ABlockingTreeHarvestedFromOutsideAPocketItClosesDropsItsApplesOnTheHarvestersSide) {
  Scenario s(testing::bundled_registry());
  s.area("map_a", pocket_rows(false));
  const Entity tree = s.spawn("AppleTree", "map_a", 4, 2);
  ASSERT_TRUE(s.world().cartographer.is_blocking("map_a", 4, 2));
  // Fully grown: a tree short of its last stage is no harvest, and the growth system takes its
  // `Harvestable` away again before the harvester gets there.
  Growable* growth = s.world().ecs.get<Growable>(tree);
  // The bundled definition must give the tree a `Growable`; without it the lines below would write
  // through a null pointer, so the test stops here.
  ASSERT_NE(growth, nullptr);
  growth->current = growth->max;
  growth->stage = growth->stages - 1;
  world::designate_entity(s.world(), tree, DesignationKind::Harvest, "ana");
  s.spawn("Colonist", "map_a", 8, 0, "ana");
  ASSERT_TRUE(s.run_until([&] { return !stacks_of(s, "Apple").empty(); }, 1000));
  // (4,1) is the one open cell next to the tree on the harvester's side, as (3,1) and (5,1) are
  // walls. Exactly one such line also shows that the walk was chosen once and not repeated.
  EXPECT_EQ(s.lines_with("[jobs] Harvest: target at (4,2) moving to (4,1)").size(), 1u) << "from the open side";
  std::uint32_t apples = 0;
  for (const auto& [x, y, count] : stacks_of(s, "Apple")) apples += count;
  EXPECT_EQ(apples, 5u);
  expect_on_the_open_side(s, "Apple");
}

// A site that cannot be supplied must be put aside, since otherwise the colonist would take the
// job and drop it again tick after tick. The map holds no planks at all, so the very first step of
// the job has to give up.
TEST(SiteScenarioTest, ABlueprintWithoutPlanksIsSuspendedWithItsReasonAndNotOfferedAgain) {
  Scenario s(site_registry());
  s.area("map_a", 14, 6);
  const Entity ana = s.spawn("Colonist", "map_a", 1, 2, "ana");
  const Entity shed = shed_blueprint(s, 9, 2);

  s.run();  // the offer is taken
  ASSERT_NE(s.world().ecs.get<Job>(ana), nullptr);
  EXPECT_EQ(s.world().ecs.get<Job>(ana)->kind, JobType::Construct);
  s.run();  // its first step finds nothing to fetch
  // Kept so that the suspension can be compared with the exact tick it was made in, here and again
  // after the long wait.
  const std::uint64_t blocked_at = s.last().tick;
  ASSERT_NE(s.world().ecs.get<SuspendedWorkOrder>(shed), nullptr);
  EXPECT_EQ(*s.world().ecs.get<SuspendedWorkOrder>(shed), (SuspendedWorkOrder{blocked_at, "Missing Plank"}));
  // The reservation has to go with the job, or the site would stay claimed by a pawn that no
  // longer works on it.
  EXPECT_FALSE(s.world().ecs.has<Reserved>(shed));

  // Looks after each of the 30 ticks and not just at the end, because a job taken and dropped in
  // between would otherwise go unnoticed.
  for (int i = 0; i < 30; ++i) {
    s.run();
    const Job* job = s.world().ecs.get<Job>(ana);
    ASSERT_TRUE(job == nullptr || job->kind != JobType::Construct) << "tick " << s.last().tick;
  }
  // An unchanged tick shows that the first suspension is still the one in place and has not been
  // replaced by a newer one.
  EXPECT_EQ(s.world().ecs.get<SuspendedWorkOrder>(shed)->paused_at_tick, blocked_at);
}

// Water fills column 4 from top to bottom, so the pawn at (1,2) and the shed at (2,0) are on one
// side and the planks at (6,2) on the other. Reachability must be settled while the material is
// being chosen: an attempted walk would leave a "MoveTo failed" line.
TEST(SiteScenarioTest, PlanksBehindWaterSuspendTheBlueprintOnceWithoutAWalkTried) {
  Scenario s(site_registry());
  s.area("map_a", {"....~...",
                   "....~...",
                   "....~...",  // the planks lie at (6, 2)
                   "....~...",
                   "....~..."});
  const Entity ana = s.spawn("Colonist", "map_a", 1, 2, "ana");
  spawn_stack(s, "Plank", 6, 2, 5);
  const Entity shed = shed_blueprint(s, 2, 0);

  // Long enough for repeated attempts to show up in the log, if there were any.
  s.run(30);
  EXPECT_TRUE(s.lines_with("MoveTo failed").empty()) << "planks out of reach are never walked to";
  ASSERT_NE(s.world().ecs.get<SuspendedWorkOrder>(shed), nullptr);
  EXPECT_EQ(s.world().ecs.get<SuspendedWorkOrder>(shed)->reason, "Missing Plank");
  const Job* job = s.world().ecs.get<Job>(ana);
  EXPECT_TRUE(job == nullptr || job->kind != JobType::Construct);
}

// The near planks are three columns from the pawn but closed in by eight water cells; the others
// lie six columns and four rows away. The search must go on past the nearest candidate instead of
// suspending the site because of it.
TEST(SiteScenarioTest, NearerPlanksBehindWaterArePassedOverForReachableOnesFartherOff) {
  Scenario s(site_registry());
  s.area("map_a", {"............",
                   ".~~~........",
                   ".~.~........",  // planks at (2, 2), ringed by water
                   ".~~~........",
                   "............",
                   "............"});
  const Entity ana = s.spawn("Colonist", "map_a", 5, 1, "ana");
  const Entity walled = spawn_stack(s, "Plank", 2, 2, 5);
  spawn_stack(s, "Plank", 11, 5, 5);
  const Entity shed = shed_blueprint(s, 7, 1);

  ASSERT_TRUE(s.run_until([&] { return !s.world().ecs.has<UnderConstruction>(shed); }, 300));
  EXPECT_TRUE(s.lines_with("MoveTo failed").empty());
  EXPECT_FALSE(s.world().ecs.has<SuspendedWorkOrder>(shed));
  // The full count of 5 shows that the shed's two planks came from the far stack.
  EXPECT_EQ(s.world().ecs.get<ItemStack>(walled)->count, 5u) << "the planks behind water stay untouched";
  EXPECT_TRUE(s.world().ecs.get<Inventory>(ana)->items.empty());
}

// No planks lie on the map, so the site can be supplied from the pawn's hands alone. With the log
// on top, a delivery that looked just at the top entry would hand over nothing.
TEST(SiteScenarioTest, ACarrierHandsTheSiteTheLastItemItNeedsWhateverLiesOnTop) {
  // What the pawn carries, last entry on top: the blueprint needs planks only.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::uint32_t>> carried;
  };
  const std::vector<Case> cases = {
      {"a log on top of the planks", {{"Plank", 2}, {"Log", 1}}},
      {"planks on top of a log", {{"Log", 1}, {"Plank", 2}}},
  };
  for (const Case& c : cases) {
    Scenario s(site_registry());
    s.area("map_a", 14, 6);
    const Entity ana = s.spawn("Colonist", "map_a", 1, 2, "ana");
    std::string log_id;
    for (const auto& [kind, count] : c.carried) {
      const Entity item = spawn_stack(s, kind, 0, 0, count);
      // The stack is lifted off the map before its id goes into the inventory, so that it is not
      // both lying at (0,0) and carried. Pushing in the order of the case leaves its last pair on
      // top.
      items::lift_item_from_ground(s.world(), item);
      s.world().ecs.get<Inventory>(ana)->items.push_back(s.id(item));
      if (kind == "Log") log_id = s.id(item);
    }
    const Entity shed = shed_blueprint(s, 4, 2);

    ASSERT_TRUE(s.run_until([&] { return !s.world().ecs.has<UnderConstruction>(shed); }, 200)) << c.name;
    EXPECT_EQ(s.lines_with("[jobs] Deliver"),
              (std::vector<std::string>{"[jobs] Deliver: Plank x2 to blueprint (0 row(s) still needed)"}))
        << c.name;
    // Compares the whole inventory, which proves two things at once: the log is still there, and
    // no leftover entry of the delivered planks remains.
    EXPECT_EQ(s.world().ecs.get<Inventory>(ana)->items, std::vector<std::string>{log_id})
        << c.name << ": the log the site does not need stays carried";
  }
}

// Planting goes the same way as building: one seed is fetched from the stack of three, delivered
// and worked in.
TEST(SiteScenarioTest, ASaplingIsPlantedFromASeedLyingNearby) {
  Scenario s(site_registry());
  s.area("map_a", 14, 6);
  s.spawn("Colonist", "map_a", 1, 2, "ana");
  const Entity seeds = spawn_stack(s, "Seed", 4, 3, 3);
  // `create_planting` takes the faction's entity where `create_construction` takes the owner's
  // name, so the faction is looked up, or created, first.
  const Entity faction = world::find_or_create_faction(s.world(), "ana", "ana");
  ASSERT_TRUE(std::holds_alternative<world::Done>(orders::create_planting(s.world(), faction, "map_a", "Sapling", 9, 2)));
  const Entity site = only(s.world().ecs.collect<BeingPlanted>());

  ASSERT_TRUE(s.run_until([&] { return !s.world().ecs.has<BeingPlanted>(site); }, 150));
  EXPECT_EQ(s.lines_with("[jobs] Plant"), (std::vector<std::string>{"[jobs] Plant: planting work complete"}));
  EXPECT_EQ(s.lines_with("[jobs] Deliver"),
            (std::vector<std::string>{"[jobs] Deliver: Seed x1 to planting site (0 row(s) still needed)"}));
  // 3 seeds less the 1 planted; the stack keeps its entity because it was not emptied.
  EXPECT_EQ(s.world().ecs.get<ItemStack>(seeds)->count, 2u);
}

// Pins the edge of the pickup radius. The bench at (6,2) has radius 3, so a log at (3,2), distance
// 6 - 3 = 3, is still inside, while one at (2,2), distance 4, is outside.
TEST(SiteScenarioTest, AWorkshopCraftsFromALogWithinItsRadiusAndAnotherOutOfReachSuspendsIt) {
  struct Case {
    const char* name;
    I32Pair log;
    bool crafted;
  };
  const std::vector<Case> cases = {
      {"three steps from the bench", {3, 2}, true},
      {"four steps from the bench", {2, 2}, false},
  };
  for (const Case& c : cases) {
    Scenario s(site_registry());
    s.area("map_a", 14, 6).subscribe("map_a");
    const Entity ana = s.spawn("Colonist", "map_a", 1, 4, "ana");
    const Entity log = spawn_stack(s, "Log", c.log.first, c.log.second, 1);
    const Entity shop = bench(s, 6, 2, 3);

    // Ends on either outcome, so a wrong one fails in the checks below instead of waiting out the
    // limit. The result is not asserted: if neither happens in time, the checks of the chosen
    // branch fail.
    s.run_until([&] { return !s.lines_with("[world] Crafting").empty() || s.world().ecs.has<SuspendedWorkOrder>(shop); },
                150);
    if (c.crafted) {
      EXPECT_EQ(s.lines_with("[world] Crafting"),
                (std::vector<std::string>{"[world] Crafting 'planks' complete, outputs spawned"}))
          << c.name;
      // The finished recipe leaves the queue, and its delivered inputs are cleared so that they
      // cannot count towards the next one.
      EXPECT_TRUE(s.world().ecs.get<WorkshopState>(shop)->queue.empty()) << c.name;
      EXPECT_TRUE(s.world().ecs.get<WorkshopState>(shop)->craft_inputs_delivered.empty()) << c.name;
      EXPECT_FALSE(s.world().ecs.contains(log)) << c.name << ": the log went into the planks";
      const auto planks = stacks_of(s, "Plank");
      ASSERT_EQ(planks.size(), 1u) << c.name;
      EXPECT_EQ(std::get<2>(planks.front()), 4u) << c.name;
      EXPECT_LE(std::abs(std::get<0>(planks.front()) - 6), 1) << c.name << ": next to the bench";
      EXPECT_LE(std::abs(std::get<1>(planks.front()) - 2), 1) << c.name;
      EXPECT_FALSE(s.world().ecs.has<SuspendedWorkOrder>(shop)) << c.name;
    } else {
      // Suspension must not cost the player anything: the recipe stays queued, the log stays where
      // it was and the colonist carries nothing.
      ASSERT_NE(s.world().ecs.get<SuspendedWorkOrder>(shop), nullptr) << c.name;
      EXPECT_EQ(s.world().ecs.get<SuspendedWorkOrder>(shop)->reason, "Missing crafting inputs") << c.name;
      EXPECT_EQ(s.world().ecs.get<WorkshopState>(shop)->queue, std::vector<std::string>{"planks"}) << c.name;
      EXPECT_TRUE(s.world().ecs.contains(log)) << c.name;
      EXPECT_TRUE(s.world().ecs.get<Inventory>(ana)->items.empty()) << c.name;
    }
  }
}

TEST(SiteScenarioTest, CraftedBatchesMergeIntoTheStackBesideTheWorkshopUpToItsMaximum) {
  Scenario s(site_registry());
  s.area("map_a", 14, 6);
  s.spawn("Colonist", "map_a", 1, 4, "ana");
  // Queues the first of the three batches. The farthest log, at (3,4), is three columns and two
  // rows from the bench, within radius 5 even when counted as 3 + 2 steps.
  const Entity shop = bench(s, 6, 2, 5);
  orders::queue_recipe(s.world(), "ana", s.id(shop), "planks");
  orders::queue_recipe(s.world(), "ana", s.id(shop), "planks");
  for (std::int32_t x = 3; x <= 5; ++x) spawn_stack(s, "Log", x, 4, 1);

  ASSERT_TRUE(s.run_until([&] { return s.world().ecs.get<WorkshopState>(shop)->queue.empty(); }, 600));
  // Three batches of four planks in stacks of at most ten: one full stack and the rest beside it.
  std::uint32_t total = 0;
  std::vector<std::uint32_t> counts;
  for (const auto& [x, y, count] : stacks_of(s, "Plank")) {
    total += count;
    counts.push_back(count);
    // Two cells are allowed instead of one, as a second stack may end up beside the first rather
    // than directly beside the bench.
    EXPECT_LE(std::abs(x - 6), 2);
    EXPECT_LE(std::abs(y - 2), 2);
  }
  // The stacks come in store order, which says nothing about size, so they are sorted before
  // comparing. The batches bring the first stack to 4, then 8, then 10, and the last 2 planks
  // start another.
  std::sort(counts.begin(), counts.end());
  EXPECT_EQ(total, 12u);
  EXPECT_EQ(counts, (std::vector<std::uint32_t>{2, 10}));
}

// With a radius of 0 the workshop draws on stockpiles instead of its surroundings, and whose they
// are matters more than how near they are: bo's log is three columns from the bench at (4,2),
// ana's nine.
TEST(SiteScenarioTest, WithoutRadiusAWorkshopTakesFromItsOwnersStockpileAndNotFromAnothers) {
  struct Case {
    const char* name;
    bool ana_log;  // a log in ana's stockpile at the far end of the map
    bool crafted;
  };
  const std::vector<Case> cases = {
      {"ana's stockpile is used, bo's nearer one is not", true, true},
      {"only bo's stockpile holds a log", false, false},
  };
  for (const Case& c : cases) {
    Scenario s(site_registry());
    s.area("map_a", 16, 6);
    s.spawn("Colonist", "map_a", 5, 3, "ana");
    orders::create_zone(s.world(), "ana", "map_a", 12, 0, 2, 2, ZoneType::Stockpile, false);
    orders::create_zone(s.world(), "bo", "map_a", 7, 0, 2, 2, ZoneType::Stockpile, false);
    const Entity bo_log = spawn_stack(s, "Log", 7, 1, 1);
    std::optional<Entity> ana_log;
    // Set just in the case that expects a craft, which is also the one case that dereferences it
    // below.
    if (c.ana_log) ana_log = spawn_stack(s, "Log", 13, 1, 1);
    const Entity shop = bench(s, 4, 2, 0);

    s.run_until([&] { return !s.lines_with("[world] Crafting").empty() || s.world().ecs.has<SuspendedWorkOrder>(shop); },
                300);
    // Checked in both cases, so bo's log must survive even when it is the sole log on the map.
    EXPECT_TRUE(s.world().ecs.contains(bo_log)) << c.name << ": another owner's stock is left alone";
    if (c.crafted) {
      EXPECT_EQ(s.lines_with("[world] Crafting").size(), 1u) << c.name;
      EXPECT_FALSE(s.world().ecs.contains(*ana_log)) << c.name;
    } else {
      ASSERT_NE(s.world().ecs.get<SuspendedWorkOrder>(shop), nullptr) << c.name;
      EXPECT_EQ(s.world().ecs.get<SuspendedWorkOrder>(shop)->reason, "Missing crafting inputs") << c.name;
    }
  }
}

// A stockpile zone may be far larger than its map: only its cells on the map count, so the
// craft's pickup search costs what the map holds and finds the log as before.
TEST(SiteScenarioTest, AStockpileFarLargerThanItsMapFeedsAQueuedRecipe) {
  Scenario s(site_registry());
  s.area("map_a", 16, 6);
  s.spawn("Colonist", "map_a", 5, 3, "ana");
  constexpr std::uint32_t kHuge = 65535;
  // Both axes run from -30000 to -30000 + 65535 - 1 = 35534, so the zone covers the whole 16 by 6
  // map. A search over the zone's own cells would visit more than four billion of them, against 96
  // on the map.
  orders::create_zone(s.world(), "ana", "map_a", -30000, -30000, kHuge, kHuge, ZoneType::Stockpile, false);
  const Entity log = spawn_stack(s, "Log", 13, 1, 1);
  const Entity shop = bench(s, 4, 2, 0);
  s.run_until([&] { return !s.lines_with("[world] Crafting").empty() || s.world().ecs.has<SuspendedWorkOrder>(shop); },
              300);
  EXPECT_EQ(s.lines_with("[world] Crafting").size(), 1u);
  EXPECT_FALSE(s.world().ecs.contains(log));
}

}  // namespace site_scenario_test
}  // namespace ormela::jobs
