/*
 * Calls the leisure state machine by hand on a small world, with no tick pipeline behind it. One
 * Job is passed to successive calls, and its state and data carry the progress: the first call
 * picks and reserves an item, the second starts the relaxing, the third ends the job. The other
 * test covers the two ways the job ends early.
 */
#include "jobs/leisure.hpp"

#include <gtest/gtest.h>

#include "../support/planner_world.hpp"

namespace ormela::jobs {
namespace leisure_test {

using world::Entity;
using world::Job;
using world::JobAction;
using world::JobData;
using world::JobType;
namespace job_action = world::job_action;
namespace job_data = world::job_data;
namespace task = world::task;

using world::GameWorld;

TEST(LeisureTest, TheItemIsClaimedBeforeThePawnWalksNextToItThenThePawnRelaxes) {
  GameWorld world(registry::Registry{}, testing::registered_behaviours());
  world.cartographer.create_map("map_a", 12, 12);
  world.cartographer.set_blocking("map_a", 7, 4, true);  // the side nearest the pawn is walled off
  const auto [pawn, pawn_id] = world.spawn_raw(Position{9, 4, "map_a"}, Pawn{}, Owner{"ana"});
  const Entity bench = world.spawn_raw(Position{5, 4, "map_a"}, LeisureItem{8.0}, Size{2, 1}).first;

  Job job{JobType::Leisure, 0, job_data::None{}, {}};
  const JobAction walk = leisure::fsm(world, pawn, job);
  const auto* start = std::get_if<job_action::Start>(&walk);
  ASSERT_NE(start, nullptr);
  const auto* move = std::get_if<task::MoveTo>(&start->task);
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->area, "map_a");
  // The bench at (5,4) is two cells wide, so it also covers (6,4). With (7,4) blocked, a goal such
  // as (7,3) or (7,5) passes: one step from (6,4) on either axis or both.
  EXPECT_EQ(std::max(std::abs(move->x - 6), std::abs(move->y - 4)) , 1) << "next to the bench's far cell";
  EXPECT_FALSE(world.cartographer.is_blocking("map_a", move->x, move->y));
  ASSERT_TRUE(world.ecs.has<Reserved>(bench));
  EXPECT_EQ(world.ecs.get<Reserved>(bench)->by, pawn_id);
  EXPECT_EQ(job.data, JobData(job_data::TargetEntity{bench}));
  EXPECT_EQ(job.state, 1u);

  // No tick runs between the calls, so the pawn still stands at (9,4): state 1 must give the Relax
  // task from the stored target alone.
  EXPECT_EQ(leisure::fsm(world, pawn, job), JobAction(job_action::Start{task::Relax{bench, leisure::kRelaxTicks}}));
  EXPECT_EQ(job.state, 2u);
  EXPECT_EQ(leisure::fsm(world, pawn, job), JobAction(job_action::Finished{}));
}

TEST(LeisureTest, WithoutAnItemInReachOrWithoutItsTargetTheJobEnds) {
  GameWorld world(registry::Registry{}, testing::registered_behaviours());
  world.cartographer.create_map("map_a", 20, 20);
  const Entity pawn = world.spawn_raw(Position{1, 1, "map_a"}, Pawn{}, Owner{"ana"}).first;
  const Entity far = world.spawn_raw(Position{15, 15, "map_a"}, LeisureItem{8.0}).first;  // out of sight
  Job job{JobType::Leisure, 0, job_data::None{}, {}};
  EXPECT_EQ(leisure::fsm(world, pawn, job), JobAction(job_action::Finished{}));
  EXPECT_FALSE(world.ecs.has<Reserved>(far));
  // State 1 relies on the target stored by state 0; without it the job must finish.
  Job lost{JobType::Leisure, 1, job_data::None{}, {}};
  EXPECT_EQ(leisure::fsm(world, pawn, lost), JobAction(job_action::Finished{}));
}

}  // namespace leisure_test
}  // namespace ormela::jobs
