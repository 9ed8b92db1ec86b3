#include "jobs/tasks/craft_work.hpp"

#include "jobs/tasks/task_common.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::tasks::craft_work {

bool start(world::GameWorld& world, Entity, const task::CraftWork& task) { return target_exists(world, task.target); }

// Shows the crafting progress as ticks run of ticks to run; the workshop is marked changed even
// when it has no `WorkshopState` to write.
bool tick(world::GameWorld& world, Entity, const task::CraftWork& task, std::uint32_t elapsed) {
  if (WorkshopState* state = world.ecs.get<WorkshopState>(task.target)) {
    state->work_done = static_cast<double>(elapsed);
    state->work_required = static_cast<double>(task.ticks);
  }
  world.mark_dirty(task.target);
  return ran_for(elapsed, task.ticks);
}

// The effect of a finished CraftWork is not built yet: the job ends here instead of going on as if it
// had happened.
void complete(world::GameWorld& world, Entity pawn, const task::CraftWork&) { end_job_without_effect(world, pawn); }

}  // namespace ormela::jobs::tasks::craft_work
