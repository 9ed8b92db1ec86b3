// Pawns acting through the whole tick pipeline: wandering, walking a colony Move order across a
// portal, walks that cannot start, and a walled-in pawn whose planning is bounded.

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "../support/scenario.hpp"
#include "jobs/job_system.hpp"
#include "orders/colony_orders.hpp"
#include "../support/world_lists.hpp"

namespace ormela::jobs {
namespace job_system_scenario_test {

using world::ActiveTask;
using world::Entity;
using world::Job;
using world::JobType;
namespace job_data = world::job_data;
namespace task = world::task;

using namespace testing::scenario_names;

// Orders the pawn of "ana" to a cell at the start of the next tick, as the Move command does.
void order_move(Scenario& s, Entity pawn, std::int32_t x, std::int32_t y, std::string area) {
  const std::string id = s.id(pawn);
  s.command([id, x, y, area](world::GameWorld& w) {
    const auto result = orders::move_colonist(w, "ana", id, x, y, area);
    ASSERT_TRUE(std::holds_alternative<world::Done>(result));
  });
}

const Position& position_of(Scenario& s, Entity e) { return *s.world().ecs.get<Position>(e); }

TEST(JobSystemScenarioTest, WanderingPawnsWalkWithinTwoCellsOfFreeGroundAndPauseTwentyToFiftyNineTicks) {
  Scenario s;
  s.area("map_a", {"..........",
                   "..~~......",
                   "..~~...#..",
                   "......~~..",
                   "..........",
                   "...#......"});
  std::vector<Entity> pawns;
  for (std::int32_t x : {1, 5, 8}) pawns.push_back(s.spawn("Colonist", "map_a", x, 4, "ana"));

  std::size_t walks = 0;
  std::size_t waits = 0;
  std::set<std::pair<std::int32_t, std::int32_t>> visited;
  for (int tick = 0; tick < 1500; ++tick) {
    s.run();
    for (const Entity pawn : pawns) {
      const Position& at = position_of(s, pawn);
      visited.insert({at.x, at.y});
      ASSERT_FALSE(s.world().cartographer.is_blocking("map_a", at.x, at.y));
      const Job* job = s.world().ecs.get<Job>(pawn);
      ASSERT_NE(job, nullptr) << "a pawn is never left without a job past its tick";
      EXPECT_EQ(job->kind, JobType::Wander);
      EXPECT_EQ(s.world().ecs.get<Pawn>(pawn)->activity, "Wandering");
      const ActiveTask* active = s.world().ecs.get<ActiveTask>(pawn);
      if (active == nullptr || active->elapsed != 0) continue;  // only tasks started this tick
      if (const auto* walk = std::get_if<task::MoveTo>(&active->task)) {
        ++walks;
        EXPECT_EQ(walk->area, "map_a");
        EXPECT_LE(std::abs(walk->x - at.x), 2);
        EXPECT_LE(std::abs(walk->y - at.y), 2);
        EXPECT_FALSE(walk->x == at.x && walk->y == at.y);
        EXPECT_FALSE(s.world().cartographer.is_blocking("map_a", walk->x, walk->y));
      } else if (const auto* wait = std::get_if<task::Wait>(&active->task)) {
        ++waits;
        EXPECT_GE(wait->ticks, 20u);
        EXPECT_LE(wait->ticks, 59u);
      } else {
        ADD_FAILURE() << "a wanderer only walks and waits";
      }
    }
  }
  EXPECT_GT(walks, 30u);
  EXPECT_GT(waits, 30u);
  EXPECT_GT(visited.size(), 10u) << "the pawns get around";
}

TEST(JobSystemScenarioTest, AMoveOrderAcrossAPortalWalksOneStepEverySixTicksAndChangesAreaOnTheCrossingTick) {
  Scenario s;
  s.area("map_a", 8, 5).area("map_b", 6, 4).portal("map_a", {5, 2}, "map_b", {1, 1});
  s.subscribe("map_a").subscribe("map_b");
  const Entity pawn = s.spawn("Colonist", "map_a", 2, 2, "ana");
  const std::string id = s.id(pawn);
  order_move(s, pawn, 3, 1, "map_b");

  s.run();  // tick 0: the order is taken and the walk starts; no step yet
  EXPECT_EQ(s.lines_with("[game] Move command"), (std::vector<std::string>{"[game] Move command: '" + id + "' -> (3,1)"}));
  EXPECT_EQ(position_of(s, pawn), (Position{2, 2, "map_a"}));
  EXPECT_EQ(s.world().ecs.get<Pawn>(pawn)->activity, "Moving");

  // From energy 0 a step costs 100 and every resting tick regains 20: one step each sixth tick.
  struct Step {
    std::uint64_t tick;
    Position at;
  };
  const std::vector<Step> steps = {{1, {3, 2, "map_a"}},
                                   {7, {4, 2, "map_a"}},
                                   {13, {5, 2, "map_a"}},
                                   {19, {2, 1, "map_b"}},  // past the portal, never onto its arrival cell
                                   {25, {3, 1, "map_b"}}};
  Position expected{2, 2, "map_a"};
  for (const Step& step : steps) {
    while (s.next_tick() < step.tick) {
      s.run();
      ASSERT_EQ(position_of(s, pawn), expected) << "resting at tick " << s.last().tick;
    }
    s.run();
    expected = step.at;
    ASSERT_EQ(position_of(s, pawn), expected) << "stepping at tick " << step.tick;
  }

  // The crossing tick: the old area's subscribers are told the pawn left, the new area's get it whole.
  EXPECT_EQ(testing::delta_kinds(s.update(19, "map_a"), id), std::vector<std::string>{"Destroy"});
  EXPECT_EQ(testing::delta_kinds(s.update(19, "map_b"), id), std::vector<std::string>{"Full"});
  const SerializedEntity* arrived = testing::full_record(s.update(19, "map_b"), id);
  ASSERT_NE(arrived, nullptr);
  EXPECT_EQ(arrived->position, (Position{2, 1, "map_b"}));
  EXPECT_TRUE(testing_support::listed(s.world().entities_in_area("map_b"), pawn));
  EXPECT_FALSE(testing_support::listed(s.world().entities_in_area("map_a"), pawn));
  EXPECT_EQ(testing::delta_kinds(s.update(13, "map_a"), id), std::vector<std::string>{"Full"});
  EXPECT_EQ(s.update(13, "map_b"), nullptr);
  EXPECT_EQ(s.update(16, "map_a") != nullptr, true) << "a resting pawn is sent as it regains energy";

  // Steps spend 100, resting ticks regain 20, and nothing else touches the energy.
  EXPECT_DOUBLE_EQ(s.world().ecs.get<Pawn>(pawn)->energy, -100.0);

  // The last step ends the order in its own tick, and the pawn takes the next job at once.
  EXPECT_FALSE(s.world().ecs.has<MovePath>(pawn));
  ASSERT_NE(s.world().ecs.get<Job>(pawn), nullptr);
  EXPECT_EQ(s.world().ecs.get<Job>(pawn)->kind, JobType::Wander);
  EXPECT_EQ(s.world().ecs.get<Pawn>(pawn)->activity, "Wandering");
}

TEST(JobSystemScenarioTest, AnOrderWithoutAPathLogsWhyKeepsTheOldPathAndEndsTheJob) {
  struct Case {
    const char* name;
    I32Pair goal;
    std::string area;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"water all round", {7, 0}, "map_a", "[jobs] MoveTo failed: no path from (1,1) to (7,0) in 'map_a'"},
      {"own area, named empty", {7, 0}, "", "[jobs] MoveTo failed: no path from (1,1) to (7,0) in 'map_a'"},
      {"off the map", {70, -3}, "map_a", "[jobs] MoveTo failed: no path from (1,1) to (70,-3) in 'map_a'"},
      {"no portal there", {1, 1}, "map_c", "[jobs] MoveTo failed: no multi-area path from 'map_a' (1,1) to 'map_c' (1,1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.area("map_a", {"......~.",
                     "......~~"}).area("map_c", 3, 3);
    const Entity pawn = s.spawn("Colonist", "map_a", 1, 1, "ana");
    order_move(s, pawn, c.goal.first, c.goal.second, c.area);
    // A path left over from before (as a loaded world may hold) is kept by a walk that cannot start.
    const MovePath left_over = MovePath::from_single_area("map_a", {{2, 1}});
    s.command([&](world::GameWorld& w) { w.ecs.insert(pawn, left_over); });
    s.run();
    EXPECT_EQ(s.lines_with("MoveTo failed"), std::vector<std::string>{c.line}) << "logged once: an order has no target to exclude";
    EXPECT_EQ(*s.world().ecs.get<MovePath>(pawn), left_over);
    EXPECT_EQ(position_of(s, pawn), (Position{1, 1, "map_a"}));
    ASSERT_NE(s.world().ecs.get<Job>(pawn), nullptr);
    EXPECT_EQ(s.world().ecs.get<Job>(pawn)->kind, JobType::Wander) << "the order ended; the pawn took the next offer";
  }
}

TEST(JobSystemScenarioTest, AWalledInWandererTriesNoWalkAndStaysPut) {
  Scenario s;
  s.area("map_a", {".....",
                   ".~~~.",
                   ".~.~.",
                   ".~~~.",
                   "....."});
  const Entity pawn = s.spawn("Colonist", "map_a", 2, 2, "ana");
  s.run();  // tick 0: the first Wander job, first planned in tick 1
  EXPECT_TRUE(s.lines_with("MoveTo failed").empty());
  for (int i = 0; i < 20; ++i) {
    s.run();
    std::size_t failures = 0;
    for (const std::string& line : s.last().log) failures += line.starts_with("[jobs] MoveTo failed");
    // Every cell around it lies across the water: none is drawn, so no walk is tried to fail.
    EXPECT_EQ(failures, 0u) << "tick " << s.last().tick;
    ASSERT_NE(s.world().ecs.get<Job>(pawn), nullptr);
    EXPECT_EQ(*s.world().ecs.get<Job>(pawn), (Job{JobType::Wander, 0, job_data::None{}, {}})) << "a fresh job each tick";
    EXPECT_FALSE(s.world().ecs.has<ActiveTask>(pawn));
  }
  EXPECT_EQ(position_of(s, pawn), (Position{2, 2, "map_a"}));
}

}  // namespace job_system_scenario_test
}  // namespace ormela::jobs
