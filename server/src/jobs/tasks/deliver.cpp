#include "jobs/tasks/deliver.hpp"

#include "jobs/tasks/task_common.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::tasks::deliver {

bool start(world::GameWorld& world, Entity, const task::Deliver& task) {
  return target_exists(world, task.target);
}

bool tick(world::GameWorld&, Entity, const task::Deliver& task, std::uint32_t elapsed) {
  return ran_for(elapsed, task.work_ticks);
}

// The effect of a finished Deliver is not built yet: the job ends here instead of going on as if it
// had happened.
void complete(world::GameWorld& world, Entity pawn, const task::Deliver&) { end_job_without_effect(world, pawn); }

}  // namespace ormela::jobs::tasks::deliver
