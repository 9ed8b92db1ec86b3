#include "jobs/job_ops.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "events/mod.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs {
namespace {

using world::GameWorld;

std::vector<Task> g_ended;

void record_ended(GameWorld&, Entity, events::Payload& payload) {
  if (auto* data = payload.get_if<events::ActiveTaskEndedData>()) g_ended.push_back(data->task);
}

GameWorld world_recording_task_ends() {
  g_ended.clear();
  events::Events events;
  events.on(events::Event::active_task_ended, "Record", &record_ended);
  return GameWorld(Registry{}, std::move(events));
}

TEST(JobOpsTest, ReservedTargetOfEachKindOfJobData) {
  const Entity t{4, 1};
  const std::vector<std::pair<JobData, std::optional<Entity>>> cases = {
      {job_data::None{}, std::nullopt},
      {job_data::MoveCommand{1, 2, "a"}, std::nullopt},
      {job_data::TargetEntity{t}, t},
      {job_data::Construction{t, {}}, t},
      {job_data::Planting{t, {}}, t},
      {job_data::CraftJob{t, "Plank"}, t},
  };
  for (const auto& [data, expected] : cases) {
    EXPECT_EQ(get_job_reserved_target(Job{JobType::Wander, 0, data, {}}), expected) << data.index();
  }
}

TEST(JobOpsTest, ClearJobReleasesTheClaimAndEndsTheRunningTask) {
  GameWorld world = world_recording_task_ends();
  const Entity target = world.store_entity(Owner{"x"});
  const Entity pawn = world.store_entity(Job{JobType::Chop, 2, job_data::TargetEntity{target}, {}},
                                      ActiveTask{task::Chop{target, 10}, 3}, MovePath{});
  world.ecs.insert(target, Reserved{"someone else"});

  clear_job(world, pawn);
  EXPECT_FALSE(world.ecs.has<Job>(pawn));
  EXPECT_FALSE(world.ecs.has<ActiveTask>(pawn));
  EXPECT_FALSE(world.ecs.has<MovePath>(pawn));
  EXPECT_FALSE(world.ecs.has<Reserved>(target)) << "the claim goes whoever holds it";
  EXPECT_EQ(g_ended, (std::vector<Task>{task::Chop{target, 10}}));
}

TEST(JobOpsTest, ClearJobWithoutATaskEmitsNothingAndATaskWithoutAJobStillEnds) {
  GameWorld world = world_recording_task_ends();
  const Entity only_job = world.store_entity(Job{JobType::MoveCommand, 0, job_data::MoveCommand{1, 1, ""}, {}}, MovePath{});
  clear_job(world, only_job);
  EXPECT_FALSE(world.ecs.has<Job>(only_job));
  EXPECT_FALSE(world.ecs.has<MovePath>(only_job));
  EXPECT_TRUE(g_ended.empty());

  const Entity only_task = world.store_entity(ActiveTask{task::Wait{5}, 1});
  clear_job(world, only_task);
  EXPECT_FALSE(world.ecs.has<ActiveTask>(only_task));
  EXPECT_EQ(g_ended, (std::vector<Task>{task::Wait{5}}));

  const Entity idle = world.store_entity(Owner{"x"});
  clear_job(world, idle);
  EXPECT_TRUE(world.ecs.has<Owner>(idle));
}

TEST(JobOpsTest, OwnerIdOf) {
  GameWorld world(Registry{}, events::Events{});
  EXPECT_EQ(owner_id_of(world, world.store_entity(Owner{"ana"})), "ana");
  EXPECT_EQ(owner_id_of(world, world.store_entity(Owner{""})), "");
  EXPECT_EQ(owner_id_of(world, world.store_entity(Name{})), std::nullopt);
}

}  // namespace
}  // namespace ormela::jobs
