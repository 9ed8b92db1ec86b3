/*
 * Builds the answer that blocks a job, passes an abandoned job to its kind, strips a pawn of its
 * work, and copies out an owner's id.
 */
#include "jobs/job_ops.hpp"

#include <utility>

#include "world/job_events.hpp"
#include "jobs/tasks/claims.hpp"
#include "jobs/eat.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs {

world::JobAction suspend_work(std::string message, Entity target) {
  return world::job_action::Blocked{std::move(message), target};
}

void notify_job_abandoned(world::GameWorld& world, Entity pawn, const world::Job& job) {
  if (job.kind == world::JobType::Eat) eat::on_abandoned(world, pawn, job);
}

void clear_job(world::GameWorld& world, Entity pawn) {
  std::optional<world::Task> running;
  // The task is copied out because the component is removed below and the event needs a copy of
  // its own. The claim goes before Job does, since the release is given only the pawn.
  if (const world::ActiveTask* active = world.ecs.get<world::ActiveTask>(pawn)) running = active->task;
  tasks::release_job_target(world, pawn);
  world.ecs.remove<world::Job>(pawn);
  if (running) {
    world::ActiveTaskEndedData ended{std::move(*running)};
    world.emit(pawn, world::Event::active_task_ended, ended);
  }
  world.ecs.remove<world::ActiveTask>(pawn);
  world.ecs.remove<MovePath>(pawn);
}

std::optional<std::string> owner_id_of(const world::GameWorld& world, Entity entity) {
  if (const Owner* owner = world.ecs.get<Owner>(entity)) return owner->id;
  return std::nullopt;
}

}  // namespace ormela::jobs
