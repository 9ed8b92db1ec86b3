/*
 * Runs the flee step machine, and the cell picker behind it, against small worlds where the pawn
 * starts at (30,30). A job goes in with either a named threat or none; without one the machine has
 * to find a hostile itself. It answers with a walk to start or with a finished job, and its
 * progress is kept in the job between calls. Worlds are built afresh for each case, because
 * drawing cells uses up the world's random numbers.
 */
#include "jobs/flee.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "../support/planner_world.hpp"

namespace ormela::jobs {
namespace flee_test {

using world::Entity;
using world::Job;
using world::JobAction;
using world::JobType;
namespace job_action = world::job_action;
namespace job_data = world::job_data;
namespace task = world::task;


struct FleeWorld : testing::PlannerWorld {
  Entity pawn;
  FleeWorld() : PlannerWorld({{"map_a", 60, 60}, {"map_b", 60, 60}}) {
    // Every instance gets the same seed, so two fresh worlds yield the same draws. The comparison
    // of worlds a and b below depends on this.
    std::array<std::uint8_t, utils::ChaChaRng::kSeedBytes> seed{};
    world.rng.generator = utils::ChaChaRng(seed);
    pawn = world.spawn_raw(Position{30, 30, "map_a"}, Pawn{}, Vitality{100.0, 100.0}).first;
  }
  Entity hostile(std::int32_t x, std::int32_t y, const std::string& area = "map_a") {
    return world.spawn_raw(Position{x, y, area}, Pawn{}, Vitality{100.0, 100.0}, Hostile{}).first;
  }
};

// Distance counted in single-axis steps: from (30,30) to (20,25) it is 10 + 5 = 15.
std::int64_t steps(I32Pair a, I32Pair b) { return std::llabs(a.first - b.first) + std::llabs(a.second - b.second); }

TEST(FleeTest, APawnRunsToAFreeCellFartherFromTheThreatThanItStands) {
  // Threats at 2, 0 and 15 steps. At 0 the threat shares the pawn's cell, so there is no direction
  // to run away from.
  for (const I32Pair& threat : {I32Pair{32, 30}, I32Pair{30, 30}, I32Pair{20, 25}}) {
    FleeWorld w;
    w.hostile(threat.first, threat.second);
    Job job{JobType::Flee, 0, job_data::None{}, {}};
    const JobAction action = flee::fsm(w.world, w.pawn, job);
    const auto* start = std::get_if<job_action::Start>(&action);
    ASSERT_NE(start, nullptr);
    const auto* walk = std::get_if<task::MoveTo>(&start->task);
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->area, "map_a");
    EXPECT_LE(std::abs(walk->x - 30), flee::kFleeReach);
    EXPECT_LE(std::abs(walk->y - 30), flee::kFleeReach);
    EXPECT_GT(steps({walk->x, walk->y}, threat), steps({30, 30}, threat));
    EXPECT_FALSE(w.world.cartographer.is_blocking("map_a", walk->x, walk->y));
    // The first call advances the state, which is what makes the next call finish instead of
    // drawing a second cell.
    EXPECT_EQ(job.state, 1u);
    EXPECT_EQ(flee::fsm(w.world, w.pawn, job), JobAction(job_action::Finished{})) << "one run per job";
  }
}

TEST(FleeTest, TheFarthestDrawWins) {
  // With the same draws, the cell chosen is at least as far as any cell a second look finds.
  FleeWorld a;
  FleeWorld b;
  const Position here{30, 30, "map_a"};
  const std::optional<I32Pair> chosen = flee::pick_flee_tile(a.world, here, {30, 31});
  ASSERT_TRUE(chosen);
  // Replaying the draws by hand: every drawn cell that qualifies is no farther than the chosen one.
  world::RngBorrow rng = b.world.rng_mut();
  // The replay must take dx before dy and two numbers per round, as any other order would pair the
  // numbers differently from the picker.
  for (int draw = 0; draw < flee::kFleeDraws; ++draw) {
    const std::int32_t dx = rng->uniform_int<std::int32_t>(-flee::kFleeReach, flee::kFleeReach);
    const std::int32_t dy = rng->uniform_int<std::int32_t>(-flee::kFleeReach, flee::kFleeReach);
    // Skipped only after both numbers are drawn, so the following rounds stay in step.
    if (dx == 0 && dy == 0) continue;
    EXPECT_LE(steps({30 + dx, 30 + dy}, {30, 31}), steps(*chosen, {30, 31}));
  }
}

TEST(FleeTest, NoFleeFromNothingFromAnotherAreaOrWhenEveryCellBlocks) {
  {
    FleeWorld w;
    Job job{JobType::Flee, 0, job_data::None{}, {}};
    EXPECT_EQ(flee::fsm(w.world, w.pawn, job), JobAction(job_action::Finished{})) << "no threat";
  }
  {
    FleeWorld w;
    // Same coordinates as the pawn, so only the area tells them apart.
    const Entity far = w.hostile(30, 30, "map_b");
    Job job{JobType::Flee, 0, job_data::TargetEntity{far}, {}};
    EXPECT_EQ(flee::fsm(w.world, w.pawn, job), JobAction(job_action::Finished{})) << "a threat in another area";
  }
  {
    FleeWorld w;
    // The single cell is the one the pawn stands on, so every other offset falls outside the map.
    w.world.cartographer.create_map("tiny", 1, 1);
    w.world.set_position(w.pawn, Position{0, 0, "tiny"});
    const Entity wolf = w.hostile(0, 0, "tiny");
    Job job{JobType::Flee, 0, job_data::TargetEntity{wolf}, {}};
    EXPECT_EQ(flee::fsm(w.world, w.pawn, job), JobAction(job_action::Finished{})) << "nowhere to go";
  }
}

TEST(FleeTest, AThreatNamedInTheJobIsFledFromWithoutLookingForOne) {
  FleeWorld w;
  w.world.ecs.remove<Eyes>(w.pawn);  // a search would find nothing
  const Entity wolf = w.hostile(31, 30);
  Job job{JobType::Flee, 0, job_data::TargetEntity{wolf}, {}};
  const JobAction action = flee::fsm(w.world, w.pawn, job);
  ASSERT_TRUE(std::holds_alternative<job_action::Start>(action));
  // Same world and same wolf; only the missing target differs from the job above.
  Job searching{JobType::Flee, 0, job_data::None{}, {}};
  EXPECT_EQ(flee::fsm(w.world, w.pawn, searching), JobAction(job_action::Finished{})) << "blind, it finds nobody";
}

}  // namespace flee_test
}  // namespace ormela::jobs
