/*
 * Calls the wander state machine directly, one step at a time, with no tick pipeline around it.
 * Each test builds a small world whose random generator has a fixed seed, hands fsm a job at a
 * chosen state, and checks both the action returned and the state left in the job. State 0 asks
 * for a walk and moves to 1, state 1 asks for a pause and moves to 2, and the other states tried
 * end the job. Repeated calls share one world, so its generator moves on and the collected results
 * show the whole range of choices.
 */
#include "jobs/wander.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <set>
#include <utility>

#include "world/game_world.hpp"

namespace ormela::jobs {
namespace wander_test {

using world::Entity;
using world::Job;
using world::JobAction;
using world::JobType;
namespace job_action = world::job_action;
namespace job_data = world::job_data;
namespace task = world::task;

using world::GameWorld;

GameWorld seeded_world(std::uint8_t seed) {
  GameWorld world(registry::Registry{}, world::Events{});
  std::array<std::uint8_t, utils::ChaChaRng::kSeedBytes> bytes{};
  bytes[0] = seed;
  // Replacing the generator makes the draws the same on every run, so the checks on collected sets
  // below cannot pass one time and fail the next.
  world.rng.generator = utils::ChaChaRng(bytes);
  world.cartographer.create_map("a", 9, 9);
  return world;
}

TEST(WanderTest, TheWalkGoesToAFreeCellAtMostTwoAwayAndNeverStaysPut) {
  GameWorld world = seeded_world(1);
  // Water to the east, across the whole map: the goal never lands on it nor on the land beyond it,
  // which no walk can reach.
  for (std::int32_t y = 0; y < 9; ++y) world.cartographer.set_tile("a", 5, y, TileKind::Water);
  const Entity pawn = world.store_entity(Position{4, 4, "a"}, Pawn{});
  std::set<std::pair<std::int32_t, std::int32_t>> goals;
  for (int i = 0; i < 300; ++i) {
    // A fresh job each round, since fsm moves the state to 1 and a reused job would ask for the
    // pause next.
    Job job{JobType::Wander, 0, job_data::None{}, {}};
    const JobAction action = wander::fsm(world, pawn, job);
    const auto* start = std::get_if<job_action::Start>(&action);
    ASSERT_NE(start, nullptr);
    const auto* walk = std::get_if<task::MoveTo>(&start->task);
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->area, "a");
    EXPECT_EQ(job.state, 1u);
    EXPECT_LE(std::abs(walk->x - 4), 2);
    EXPECT_LE(std::abs(walk->y - 4), 2);
    EXPECT_FALSE(walk->x == 4 && walk->y == 4);
    EXPECT_FALSE(world.cartographer.is_blocking("a", walk->x, walk->y));
    EXPECT_LT(walk->x, 5) << "the land across the water is out of reach";
    goals.insert({walk->x, walk->y});
  }
  // Columns 2 to 4 and rows 2 to 6 are in reach, 15 cells, less the pawn's own: 14.
  EXPECT_EQ(goals.size(), 5u * 3u - 1u) << "every free cell in reach is chosen sometimes";
}

TEST(WanderTest, ThePauseLastsTwentyToFiftyNineTicks) {
  GameWorld world = seeded_world(2);
  const Entity pawn = world.store_entity(Position{4, 4, "a"}, Pawn{});
  std::set<std::uint32_t> lengths;
  for (int i = 0; i < 1000; ++i) {
    Job job{JobType::Wander, 1, job_data::None{}, {}};
    const JobAction action = wander::fsm(world, pawn, job);
    const auto* start = std::get_if<job_action::Start>(&action);
    ASSERT_NE(start, nullptr);
    ASSERT_TRUE(std::holds_alternative<task::Wait>(start->task));
    lengths.insert(std::get<task::Wait>(start->task).ticks);
    EXPECT_EQ(job.state, 2u);
  }
  EXPECT_EQ(*lengths.begin(), 20u);
  EXPECT_EQ(*lengths.rbegin(), 59u);
  // 59 - 20 + 1 = 40 distinct lengths, so the range has no gap.
  EXPECT_EQ(lengths.size(), 40u);
}

TEST(WanderTest, TheJobEndsWithoutAFreeCellWithoutAPositionAndAfterItsPause) {
  GameWorld world = seeded_world(3);
  const Entity walled = world.store_entity(Position{4, 4, "a"}, Pawn{});
  for (std::int32_t y = 2; y <= 6; ++y) {
    for (std::int32_t x = 2; x <= 6; ++x) {
      // Blocks the 24 cells within two steps and leaves the pawn's own open.
      if (x != 4 || y != 4) world.cartographer.set_blocking("a", x, y, true);
    }
  }
  const Entity nowhere = world.store_entity(Pawn{});
  struct Case {
    const char* name;
    Entity pawn;
    std::uint32_t state;
  };
  for (const Case& c : {Case{"walled in", walled, 0}, Case{"no position", nowhere, 0}, Case{"after the pause", walled, 2},
                        Case{"unknown state", walled, 9}}) {
    Job job{JobType::Wander, c.state, job_data::None{}, {}};
    EXPECT_EQ(wander::fsm(world, c.pawn, job), JobAction(job_action::Finished{})) << c.name;
    EXPECT_EQ(job.state, c.state) << c.name;
  }
}

}  // namespace wander_test
}  // namespace ormela::jobs
