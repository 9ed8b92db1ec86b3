/*
 * Checks the helpers that jobs share: finding the entity a job reserves, clearing a job, noting an
 * abandoned one, answering that work is blocked and looking up an owner. It also checks the
 * world's queue of entities awaiting destruction. Clearing a job raises an event when a running
 * task ends, and the tests watch it through handlers registered before the world takes over the
 * event table. Those handlers write to variables shared by the whole file, so a test has to empty
 * them before it acts.
 */
#include "jobs/job_ops.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "world/job_events.hpp"
#include "jobs/eat.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs {
namespace job_ops_test {

using world::ActiveTask;
using world::EatNeedCooldown;
using world::Entity;
using world::Job;
using world::JobAction;
using world::JobData;
using world::JobType;
using world::Task;
namespace job_action = world::job_action;
namespace job_data = world::job_data;
namespace task = world::task;

using world::GameWorld;

// Tasks reported as ended, in the order of the events.
std::vector<Task> g_ended;

void record_ended(GameWorld&, Entity, world::Payload& payload) {
  // The task is copied, so the record outlives the payload. A payload of another type is passed
  // over.
  if (auto* data = payload.get_if<world::ActiveTaskEndedData>()) g_ended.push_back(data->task);
}

// Also empties g_ended, so call it before the action under test; a second call in the same test
// would discard what was recorded.
GameWorld world_recording_task_ends() {
  g_ended.clear();
  world::Events events;
  // Has to come before the move below, which gives the event table to the world.
  events.on(world::Event::active_task_ended, "Record", &record_ended);
  return GameWorld(registry::Registry{}, std::move(events));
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
    // The job type is Wander for each row, so the answer can depend only on the data. No world is
    // involved, and the entity is never looked up.
    EXPECT_EQ(tasks::get_job_reserved_target(Job{JobType::Wander, 0, data, {}}), expected) << data.index();
  }
}

TEST(JobOpsTest, ClearJobReleasesTheClaimAndEndsTheRunningTask) {
  GameWorld world = world_recording_task_ends();
  const Entity target = world.store_entity(Owner{"x"});
  const Entity pawn = world.store_entity(Job{JobType::Chop, 2, job_data::TargetEntity{target}, {}},
                                      ActiveTask{task::Chop{target, 10}, 3}, MovePath{});
  // The claim is held under another name on purpose: clearing does not compare the holder before
  // it releases the target.
  world.ecs.insert(target, Reserved{"someone else"});

  clear_job(world, pawn);
  EXPECT_FALSE(world.ecs.has<Job>(pawn));
  EXPECT_FALSE(world.ecs.has<ActiveTask>(pawn));
  EXPECT_FALSE(world.ecs.has<MovePath>(pawn));
  EXPECT_FALSE(world.ecs.has<Reserved>(target)) << "the claim goes whoever holds it";
  // Comparing the whole list also proves that the end was reported exactly once.
  EXPECT_EQ(g_ended, (std::vector<Task>{task::Chop{target, 10}}));
}

TEST(JobOpsTest, ClearJobWithoutATaskEmitsNothingAndATaskWithoutAJobStillEnds) {
  GameWorld world = world_recording_task_ends();
  // A path but no running task: the path must go as well, yet there is no task end to report.
  const Entity only_job = world.store_entity(Job{JobType::MoveCommand, 0, job_data::MoveCommand{1, 1, ""}, {}}, MovePath{});
  clear_job(world, only_job);
  EXPECT_FALSE(world.ecs.has<Job>(only_job));
  EXPECT_FALSE(world.ecs.has<MovePath>(only_job));
  EXPECT_TRUE(g_ended.empty());

  const Entity only_task = world.store_entity(ActiveTask{task::Wait{5}, 1});
  clear_job(world, only_task);
  EXPECT_FALSE(world.ecs.has<ActiveTask>(only_task));
  EXPECT_EQ(g_ended, (std::vector<Task>{task::Wait{5}}));

  // With neither job nor task, clearing must leave the other components alone.
  const Entity idle = world.store_entity(Owner{"x"});
  clear_job(world, idle);
  EXPECT_TRUE(world.ecs.has<Owner>(idle));
}

// What the world looked like when `active_task_ended` was raised during clear_job.
struct SeenAtTaskEnd {
  bool target_reserved = false;
  bool has_job = false;
  bool has_active_task = false;
  bool has_move_path = false;
};
std::vector<SeenAtTaskEnd> g_seen;
// The handler is given only the pawn, and its job is already gone by then, so the target has to be
// stored here before clear_job runs.
Entity g_watched_target;

// Looks at the world from inside the event, the one moment when the order of removal shows; after
// clear_job returns, all four are gone.
void record_state_at_end(GameWorld& world, Entity pawn, world::Payload&) {
  g_seen.push_back(SeenAtTaskEnd{world.ecs.has<Reserved>(g_watched_target), world.ecs.has<Job>(pawn),
                                 world.ecs.has<ActiveTask>(pawn), world.ecs.has<MovePath>(pawn)});
}

TEST(JobOpsTest, ClearJobReleasesAndRemovesTheJobBeforeTheTaskEndsAndTheTaskAndPathAfter) {
  g_seen.clear();
  world::Events events;
  events.on(world::Event::active_task_ended, "Watch", &record_state_at_end);
  GameWorld world(registry::Registry{}, std::move(events));
  g_watched_target = world.ecs.spawn(Reserved{"pawn"});
  const Entity pawn = world.ecs.spawn(Job{JobType::Harvest, 1, job_data::TargetEntity{g_watched_target}, {}},
                                      ActiveTask{task::Harvest{g_watched_target, 40}, 7}, MovePath{});
  clear_job(world, pawn);
  // Stops the test here if no event came, since the lines below index the first entry.
  ASSERT_EQ(g_seen.size(), 1u);
  // The order being fixed: release the target, remove the job, raise the event, then remove the
  // task and the path. A handler can therefore still read the ended task and the path, but not the
  // job.
  EXPECT_FALSE(g_seen[0].target_reserved);
  EXPECT_FALSE(g_seen[0].has_job);
  EXPECT_TRUE(g_seen[0].has_active_task);
  EXPECT_TRUE(g_seen[0].has_move_path);
  EXPECT_FALSE(world.ecs.has<ActiveTask>(pawn));
  EXPECT_FALSE(world.ecs.has<MovePath>(pawn));
  EXPECT_FALSE(world.ecs.has<EatNeedCooldown>(pawn)) << "cancelling is not abandoning";
}

TEST(JobOpsTest, OnlyAnEatJobThatDidNotReachItsEatingStepLeavesTheCooldown) {
  struct Case {
    JobType kind;
    std::uint32_t state;
    bool cooldown;
  };
  // State 3 is the eating step. State 7 sets the cooldown again, so the test is for exactly 3 and
  // not for 3 or later.
  const std::vector<Case> cases = {
      {JobType::Eat, 0, true},  {JobType::Eat, 1, true},     {JobType::Eat, 2, true},
      {JobType::Eat, 3, false}, {JobType::Eat, 7, true},     {JobType::Sleep, 0, false},
      {JobType::Wander, 1, false}, {JobType::Craft, 0, false},
  };
  for (const Case& c : cases) {
    GameWorld world(registry::Registry{}, world::Events{});
    // Starts with 3 ticks left: a job that leaves no cooldown must keep this value, neither
    // resetting nor removing it.
    const Entity pawn = world.ecs.spawn(EatNeedCooldown{3});
    // The job is passed by itself and never attached to the pawn, so the decision rests on the
    // argument.
    notify_job_abandoned(world, pawn, Job{c.kind, c.state, job_data::None{}, {}});
    const EatNeedCooldown* left = world.ecs.get<EatNeedCooldown>(pawn);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->ticks_left, c.cooldown ? eat::kNeedCooldownTicks : 3u)
        << as_str(c.kind) << " state " << c.state;
  }
}

TEST(JobOpsTest, SuspendWorkIsTheBlockedAnswer) {
  const Entity workshop{3, 2};
  EXPECT_EQ(suspend_work("Missing crafting inputs", workshop),
            JobAction(job_action::Blocked{"Missing crafting inputs", workshop}));
}

TEST(JobOpsTest, QueuedForDestructionUntilTheBroadcastRemovesIt) {
  GameWorld world(registry::Registry{}, world::Events{});
  const auto [doomed, doomed_id] = world.create_entity(Pawn{});
  const auto [kept, kept_id] = world.create_entity(Pawn{});
  // Only queues the pawn. It counts as queued until the list has been taken and finalized, so both
  // calls below are needed.
  world.destroy_entity(doomed);
  EXPECT_TRUE(world.queued_for_destruction(doomed));
  EXPECT_FALSE(world.queued_for_destruction(kept));
  world.finalize_destroy_list(world.take_destroy_list());
  EXPECT_FALSE(world.queued_for_destruction(doomed));
}

TEST(JobOpsTest, OwnerIdOf) {
  GameWorld world(registry::Registry{}, world::Events{});
  EXPECT_EQ(owner_id_of(world, world.store_entity(Owner{"ana"})), "ana");
  EXPECT_EQ(owner_id_of(world, world.store_entity(Owner{""})), "");
  // nullopt is kept for an entity without an Owner component; an Owner that is present is answered
  // with its id as it stands.
  EXPECT_EQ(owner_id_of(world, world.store_entity(Name{})), std::nullopt);
}

}  // namespace job_ops_test
}  // namespace ormela::jobs
