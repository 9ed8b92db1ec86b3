// Sites and targets are given up only for a cause that lasts, through the whole tick pipeline: a
// walk whose goal cell comes to block is aimed at another open cell beside its target; a site
// suspended behind others that keep failing is lifted in its turn; nothing is taken whose only
// approach lies off the map; and a cell stays blocked while anything blocking covers it, before
// and after a save and load.

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "../support/job_churn.hpp"
#include "../support/scenario.hpp"
#include "faction/planner.hpp"
#include "orders/actions.hpp"
#include "orders/colony_orders.hpp"
#include "world/designation.hpp"
#include "world/faction_ownership.hpp"
#include "world/job_model.hpp"
#include "world/persistence/world_load.hpp"
#include "world/persistence/world_save.hpp"
#include "world/queries.hpp"

namespace ormela::jobs {
namespace lasting_block_scenario_test {

using world::ActiveTask;
using world::Task;

using namespace testing::scenario_names;

constexpr std::uint32_t kWork = 5;
constexpr std::uint32_t kHedgeCost = 4;

// The base content, with what these scenarios build, chop, plant, craft at and eat: a "Shed" and a
// "Bed" to build (the shed blocks its cell), a "Hut" that needs a "Log", a "Tree", a "Seedling", a
// 2x1 "Workbench" with a recipe of no inputs, a finished 3x3 "Cabin", a "Wall", a "Hedge" that
// costs its cell kHedgeCost to cross and a "Berry".
registry::Registry lasting_registry() {
  registry::Registry r = testing::scenario_registry();
  constexpr auto work = static_cast<double>(kWork);
  add_def(r, testing::buildable_def("Shed", {}, work));
  add_def(r, testing::buildable_def("Hut", {testing::items("Log", 1)}, work));
  registry::EntityDef bed = testing::buildable_def("Bed", {}, work, false);
  bed.sleepable = registry::SleepableDef{1.0};
  add_def(r, std::move(bed));
  add_def(r, testing::tree_def(kWork));
  add_def(r, testing::plantable_def("Seedling", {}, work));
  add_def(r, testing::workshop_def("Workbench", U32Pair{2, 1}, true));
  registry::EntityDef cabin = testing::scenario_def("Cabin");
  cabin.blocking = true;
  cabin.size = U32Pair{3, 3};
  add_def(r, std::move(cabin));
  registry::EntityDef wall = testing::scenario_def("Wall");
  wall.blocking = true;
  add_def(r, std::move(wall));
  registry::EntityDef hedge = testing::buildable_def("Hedge", {}, work, false);
  hedge.movement_cost = registry::MovementCostDef{kHedgeCost};
  add_def(r, std::move(hedge));
  registry::EntityDef berry = testing::haulable_item_def("Berry", 10);
  berry.edible = registry::EdibleDef{10.0, std::nullopt};
  add_def(r, std::move(berry));
  r.recipes.push_back(testing::recipe_def("stool", "Stool", {}, {testing::items("Log", 1)}, work, "Workbench"));
  return r;
}

// The target of a task that works a target from beside it, or none.
std::optional<Entity> work_target(const Task& task) {
  if (const auto* t = std::get_if<world::task::Build>(&task)) return t->target;
  if (const auto* t = std::get_if<world::task::Plant>(&task)) return t->target;
  if (const auto* t = std::get_if<world::task::CraftWork>(&task)) return t->target;
  if (const auto* t = std::get_if<world::task::Chop>(&task)) return t->target;
  return std::nullopt;
}

// Whether the cell lies one step from the footprint, not on it.
bool beside(const Position& cell, const Position& origin, U32Pair size) {
  const auto right = origin.x + static_cast<std::int32_t>(size.first) - 1;
  const auto bottom = origin.y + static_cast<std::int32_t>(size.second) - 1;
  const bool near = cell.x >= origin.x - 1 && cell.x <= right + 1 && cell.y >= origin.y - 1 && cell.y <= bottom + 1;
  const bool on = cell.x >= origin.x && cell.x <= right && cell.y >= origin.y && cell.y <= bottom;
  return cell.area == origin.area && near && !on;
}

enum class Work { Build, Chop, Plant, Craft };

// A wall is put up on the cell a worker walks to, beside its target, while the target's other
// neighbours stay open: the worker goes on to another of them (or works from where it stands, when
// it already stands beside the target) and does the work; the target is never blocked.
//
// The target stands at (3,2) with its neighbours below it walled off, so that the worker from
// (3,5) goes round by the right: its walk aims at (2,2), the neighbour nearest it, and passes by
// the target's right side on the way.
TEST(LastingBlockScenarioTest, AWalkWhoseGoalCellComesToBlockIsAimedAtAnotherCellBesideItsTarget) {
  const std::vector<std::string> rows = {".......",  //
                                         ".#.....",  //
                                         ".#.....",  //
                                         ".#####.",  //
                                         ".......",  //
                                         "......."};
  struct Case {
    const char* name;
    Work work;
  };
  const std::vector<Case> cases = {
      {"build", Work::Build}, {"chop", Work::Chop}, {"plant", Work::Plant}, {"craft", Work::Craft}};
  for (const Case& c : cases) {
    for (const bool already_beside : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (already_beside ? ", the worker beside the target" : ", the worker away"));
      Scenario s(lasting_registry());
      s.area("map_a", rows);
      Entity target{};
      switch (c.work) {
        case Work::Build:
          ASSERT_TRUE(std::holds_alternative<world::Done>(
              orders::create_construction(s.world(), "ana", "map_a", "Shed", 3, 2, std::nullopt)));
          target = s.world().ecs.collect<UnderConstruction>().front();
          break;
        case Work::Chop:
          target = s.spawn("Tree", "map_a", 3, 2);
          world::designate_entity(s.world(), target, DesignationKind::Chop, "ana");
          break;
        case Work::Plant:
          ASSERT_TRUE(std::holds_alternative<world::Done>(orders::create_planting(
              s.world(), world::find_or_create_faction(s.world(), "ana", "ana"), "map_a", "Seedling", 3, 2)));
          target = s.world().ecs.collect<BeingPlanted>().front();
          break;
        case Work::Craft:
          target = s.spawn("Workbench", "map_a", 3, 2, "ana");
          ASSERT_TRUE(
              std::holds_alternative<world::Done>(orders::queue_recipe(s.world(), "ana", s.id(target), "stool")));
          break;
      }
      const Position origin = *s.world().ecs.get<Position>(target);
      const U32Pair size = world::entity_footprint(s.world(), target);
      const Entity worker = s.spawn("Colonist", "map_a", 3, 5, "ana");

      std::optional<Position> walled;      // the goal cell the wall went up on
      std::optional<Position> cut_at;      // where the worker last stood on its walk to that cell
      std::vector<Position> worked_from;   // where the worker stood as it began the work
      for (std::uint64_t tick = 0; tick < 300 && worked_from.empty(); ++tick) {
        s.run();
        const ActiveTask* active = s.world().ecs.get<ActiveTask>(worker);
        if (active == nullptr) continue;
        const Position at = *s.world().ecs.get<Position>(worker);
        if (work_target(active->task) == target) worked_from.push_back(at);
        const auto* walk = std::get_if<world::task::MoveTo>(&active->task);
        if (walk == nullptr) continue;
        const Position goal{walk->x, walk->y, "map_a"};
        if (walled) {
          if (goal == *walled) cut_at = at;
          continue;
        }
        if (!beside(goal, origin, size) || beside(at, origin, size) != already_beside || at == goal) continue;
        s.spawn("Wall", "map_a", goal.x, goal.y);
        walled = goal;
        cut_at = at;
      }

      ASSERT_TRUE(walled.has_value()) << "the wall went up while the worker walked";
      ASSERT_EQ(worked_from.size(), 1u) << "the work was begun";
      EXPECT_TRUE(beside(worked_from.front(), origin, size)) << "from beside the target";
      EXPECT_NE(worked_from.front(), *walled);
      // A walk may pass over a planting site, which does not block: cut on it, the worker steps
      // beside it.
      if (already_beside && beside(*cut_at, origin, size)) {
        EXPECT_EQ(worked_from.front(), *cut_at) << "from where its walk was cut";
      }
      EXPECT_FALSE(s.world().ecs.has<SuspendedWorkOrder>(target)) << "the target was never blocked";
      EXPECT_TRUE(s.lines_with("MoveTo failed").empty()) << "no walk to the walled cell was tried";
    }
  }
}

// A faction's shed waits suspended behind eight huts that fail "Missing Log" each time they are
// lifted: the planner lifts the order paused longest ago, so the huts that failed again go behind
// the shed, which is lifted once those paused before it have had their turn, and built.
TEST(LastingBlockScenarioTest, ASiteBehindEightEverFailingSitesIsLiftedAndBuiltWithinAFewPasses) {
  constexpr std::size_t kHuts = 8;
  constexpr std::uint64_t kShedPausedAt = 30;
  Scenario s(lasting_registry());
  s.area("map_a", 12, 6);
  const Entity faction = world::find_or_create_faction(s.world(), "cpu", "cpu");
  ASSERT_TRUE(s.world().ecs.has<FactionGoals>(faction)) << "the faction is planned";
  for (std::size_t i = 0; i < kHuts; ++i) {
    ASSERT_TRUE(std::holds_alternative<std::string>(
        orders::create_faction_construction(s.world(), faction, "map_a", "Hut", static_cast<std::int32_t>(i), 0)));
  }
  const auto made = orders::create_faction_construction(s.world(), faction, "map_a", "Shed", 5, 4);
  ASSERT_TRUE(std::holds_alternative<std::string>(made));
  const Entity shed = s.world().entity_by_id(std::get<std::string>(made)).value();
  s.spawn("Colonist", "map_a", 1, 3, "cpu");
  // The shed was blocked before (its way was shut then, say) and waits its turn.
  s.world().ecs.insert(shed, SuspendedWorkOrder{0, "Site unreachable"});
  s.run(kShedPausedAt);
  ASSERT_EQ(s.world().ecs.count<SuspendedWorkOrder>(), kHuts + 1) << "every hut failed for want of a log";
  s.world().ecs.insert(shed, SuspendedWorkOrder{kShedPausedAt, "Site unreachable"});

  // Due after the delay; then at most one pass for each hut paused before it, and time to build.
  const std::uint64_t passes = kHuts + 2;
  const std::uint64_t within = faction::kSuspendedWorkDelay + passes * faction::kPlanningPeriod + 40;
  EXPECT_TRUE(s.run_until([&] { return !s.world().ecs.has<UnderConstruction>(shed); }, within))
      << "the shed was lifted and built";
  EXPECT_EQ(s.world().ecs.count<UnderConstruction>(), kHuts) << "the huts still wait for logs";
}

// A site whose every open neighbour lies off the map, and food lying off the map, are never taken:
// no walk can end there.
TEST(LastingBlockScenarioTest, NothingWhoseOnlyApproachLiesOffTheMapIsTaken) {
  Scenario s(lasting_registry());
  s.area("map_a", {".......",  //
                   ".......",  //
                   ".......",  //
                   ".......",  //
                   ".....##",  //
                   ".....#."});
  ASSERT_TRUE(std::holds_alternative<world::Done>(
      orders::create_construction(s.world(), "ana", "map_a", "Shed", 6, 5, std::nullopt)));
  const Entity site = s.world().ecs.collect<UnderConstruction>().front();
  const Entity food = s.spawn("Berry", "map_a", 7, 2);
  const Entity pawn = s.spawn("Colonist", "map_a", 1, 1, "ana");
  s.world().ecs.get<Hunger>(pawn)->current = 60.0;

  testing::JobChurn churn;
  std::size_t took = 0;
  for (std::uint64_t tick = 0; tick < 400; ++tick) {
    s.run();
    churn.watch(s.world(), {pawn});
    const world::Job* job = s.world().ecs.get<world::Job>(pawn);
    if (job != nullptr && (job->kind == world::JobType::Construct || job->kind == world::JobType::Eat)) ++took;
  }
  EXPECT_EQ(took, 0u);
  EXPECT_TRUE(s.lines_with("MoveTo failed").empty());
  EXPECT_FALSE(s.world().ecs.has<SuspendedWorkOrder>(site));
  EXPECT_EQ(s.world().ecs.get<ItemStack>(food)->count, 1u) << "not eaten";
  EXPECT_LT(churn.longest_run(), 2u);
}

// A bed finished on a cell of a cabin leaves the cell blocked, before and after a save and load,
// and no pawn ever stands on a cabin cell. The bed stands on the cabin's left column, its builder
// beside it outside the cabin.
TEST(LastingBlockScenarioTest, ABedFinishedOnACabinCellLeavesTheCellBlockedBeforeAndAfterALoad) {
  Scenario s(lasting_registry());
  s.area("map_a", 9, 8);
  const Entity cabin = s.spawn("Cabin", "map_a", 3, 2);
  ASSERT_TRUE(std::holds_alternative<world::Done>(
      orders::create_construction(s.world(), "ana", "map_a", "Bed", 3, 3, std::nullopt)));
  const Entity bed = s.world().ecs.collect<UnderConstruction>().front();
  // By id: a load makes the entities anew.
  const std::vector<std::string> pawns = {s.id(s.spawn("Colonist", "map_a", 0, 3, "ana")),
                                          s.id(s.spawn("Colonist", "map_a", 7, 6, "ana"))};
  const auto pawn = [&](const std::string& id) { return s.world().entity_by_id(id).value(); };
  const Position cabin_at = *s.world().ecs.get<Position>(cabin);
  const auto on_cabin = [&](const Position& at) {
    return at.area == cabin_at.area && at.x >= cabin_at.x && at.x < cabin_at.x + 3 && at.y >= cabin_at.y &&
           at.y < cabin_at.y + 3;
  };
  // Runs the ticks; no pawn may stand on a cabin cell after any of them.
  const auto play = [&](std::uint64_t ticks) {
    for (std::uint64_t tick = 0; tick < ticks; ++tick) {
      s.run();
      for (const std::string& id : pawns) {
        ASSERT_FALSE(on_cabin(*s.world().ecs.get<Position>(pawn(id)))) << id << " at tick " << s.world().tick;
      }
    }
  };

  ASSERT_TRUE(s.run_until([&] { return !s.world().ecs.has<UnderConstruction>(bed); }, 300)) << "the bed was built";
  EXPECT_TRUE(s.world().cartographer.is_blocking("map_a", 3, 3)) << "the cabin still covers the bed's cell";
  for (const std::string& id : pawns) s.world().ecs.get<Tiredness>(pawn(id))->current = 90.0;
  play(300);

  const world::persistence::WorldSaveText saved = world::persistence::save_to_json(s.world());
  ASSERT_EQ(saved.refusal, std::nullopt);
  ASSERT_EQ(world::persistence::load_from_json(s.world(), saved.text), std::nullopt);
  EXPECT_TRUE(s.world().cartographer.is_blocking("map_a", 3, 3)) << "and after a load";
  play(300);

  // A bed built after the load on the cabin's right column, away from the cabin's own corner cell.
  ASSERT_TRUE(std::holds_alternative<world::Done>(
      orders::create_construction(s.world(), "ana", "map_a", "Bed", 5, 3, std::nullopt)));
  const Entity second_bed = s.world().ecs.collect<UnderConstruction>().front();
  ASSERT_TRUE(s.run_until([&] { return !s.world().ecs.has<UnderConstruction>(second_bed); }, 300))
      << "the second bed was built";
  EXPECT_TRUE(s.world().cartographer.is_blocking("map_a", 5, 3)) << "the cabin still covers the second bed's cell";
  play(300);
}

// A Hedge blueprint placed over each finished Hedge of a row and cancelled leaves every hedge cell
// costing what a Hedge costs, the same as a save and load then marks it.
TEST(LastingBlockScenarioTest, ACancelledBlueprintOverAFinishedHedgeLeavesItsCostAsALoadMarksIt) {
  Scenario s(lasting_registry());
  s.area("map_a", 8, 5);
  constexpr std::array<std::int32_t, 3> kHedgeColumns{2, 3, 4};
  constexpr std::int32_t kRow = 2;
  for (const std::int32_t x : kHedgeColumns) s.spawn("Hedge", "map_a", x, kRow);
  for (const std::int32_t x : kHedgeColumns) {
    ASSERT_TRUE(std::holds_alternative<world::Done>(
        orders::create_construction(s.world(), "ana", "map_a", "Hedge", x, kRow, std::nullopt)));
  }
  for (const Entity blueprint : s.world().ecs.collect<UnderConstruction>()) {
    ASSERT_TRUE(std::holds_alternative<world::Done>(orders::cancel_construction(s.world(), "ana", s.id(blueprint))));
  }
  s.run();
  const auto costs = [&] {
    std::vector<std::uint32_t> out;
    for (std::int32_t y = 0; y < 5; ++y) {
      for (std::int32_t x = 0; x < 8; ++x) out.push_back(s.world().cartographer.movement_cost_at("map_a", x, y));
    }
    return out;
  };
  for (const std::int32_t x : kHedgeColumns) {
    EXPECT_EQ(s.world().cartographer.movement_cost_at("map_a", x, kRow), kHedgeCost) << "the hedge at column " << x;
  }
  const std::vector<std::uint32_t> live = costs();

  const world::persistence::WorldSaveText saved = world::persistence::save_to_json(s.world());
  ASSERT_EQ(saved.refusal, std::nullopt);
  ASSERT_EQ(world::persistence::load_from_json(s.world(), saved.text), std::nullopt);
  EXPECT_EQ(costs(), live) << "a load marks the same costs";
}

}  // namespace lasting_block_scenario_test
}  // namespace ormela::jobs
