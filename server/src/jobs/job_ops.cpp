#include "jobs/job_ops.hpp"

#include <utility>

#include "events/mod.hpp"
#include "jobs/claims.hpp"
#include "jobs/eat.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs {

std::optional<Entity> get_job_reserved_target(const Job& job) {
  struct Target {
    std::optional<Entity> operator()(const job_data::TargetEntity& d) const { return d.entity; }
    std::optional<Entity> operator()(const job_data::Construction& d) const { return d.entity; }
    std::optional<Entity> operator()(const job_data::Planting& d) const { return d.entity; }
    std::optional<Entity> operator()(const job_data::CraftJob& d) const { return d.workshop; }
    std::optional<Entity> operator()(const job_data::None&) const { return std::nullopt; }
    std::optional<Entity> operator()(const job_data::MoveCommand&) const { return std::nullopt; }
  };
  return std::visit(Target{}, job.data);
}

JobAction suspend_work(std::string message, Entity target) {
  return job_action::Blocked{std::move(message), target};
}

void notify_job_abandoned(world::GameWorld& world, Entity pawn, const Job& job) {
  if (job.kind == JobType::Eat) eat::on_abandoned(world, pawn, job);
}

void clear_job(world::GameWorld& world, Entity pawn) {
  std::optional<Task> running;
  if (const ActiveTask* active = world.ecs.get<ActiveTask>(pawn)) running = active->task;
  release_job_target(world, pawn);
  world.ecs.remove<Job>(pawn);
  if (running) {
    events::ActiveTaskEndedData ended{std::move(*running)};
    world.emit(pawn, events::Event::active_task_ended, ended);
  }
  world.ecs.remove<ActiveTask>(pawn);
  world.ecs.remove<MovePath>(pawn);
}

std::optional<std::string> owner_id_of(const world::GameWorld& world, Entity entity) {
  if (const Owner* owner = world.ecs.get<Owner>(entity)) return owner->id;
  return std::nullopt;
}

}  // namespace ormela::jobs
