#include "jobs/tasks/drop.hpp"

#include "jobs/tasks/task_common.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::tasks::drop {

bool start(world::GameWorld&, Entity, const task::Drop&) { return true; }

bool tick(world::GameWorld&, Entity, const task::Drop& task, std::uint32_t elapsed) {
  return ran_for(elapsed, task.work_ticks);
}

// The effect of a finished Drop is not built yet: the job ends here instead of going on as if it
// had happened.
void complete(world::GameWorld& world, Entity pawn, const task::Drop&) { end_job_without_effect(world, pawn); }

}  // namespace ormela::jobs::tasks::drop
