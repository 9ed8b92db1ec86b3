#include "jobs/tasks/build.hpp"

#include "jobs/tasks/task_common.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::tasks::build {

bool start(world::GameWorld& world, Entity, const task::Build& task) { return target_exists(world, task.target); }

// Shows the construction progress: the share of the task done so far of the blueprint's work. A
// target without `Buildable` is left alone; one without `UnderConstruction` is only marked.
bool tick(world::GameWorld& world, Entity, const task::Build& task, std::uint32_t elapsed) {
  if (const Buildable* buildable = world.ecs.get<Buildable>(task.target)) {
    const double work_required = buildable->work_required;
    if (UnderConstruction* site = world.ecs.get<UnderConstruction>(task.target)) {
      site->work_done = progress_share(elapsed, task.ticks) * work_required;
    }
    world.mark_dirty(task.target);
  }
  return ran_for(elapsed, task.ticks);
}

// The effect of a finished Build is not built yet: the job ends here instead of going on as if it
// had happened.
void complete(world::GameWorld& world, Entity pawn, const task::Build&) { end_job_without_effect(world, pawn); }

}  // namespace ormela::jobs::tasks::build
