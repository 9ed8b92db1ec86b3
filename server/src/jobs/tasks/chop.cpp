#include "jobs/tasks/chop.hpp"

#include "jobs/tasks/task_common.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::tasks::chop {

bool start(world::GameWorld& world, Entity, const task::Chop& task) {
  return target_exists(world, task.target);
}

bool tick(world::GameWorld&, Entity, const task::Chop& task, std::uint32_t elapsed) {
  return ran_for(elapsed, task.ticks);
}

// The effect of a finished Chop is not built yet: the job ends here instead of going on as if it
// had happened.
void complete(world::GameWorld& world, Entity pawn, const task::Chop&) { end_job_without_effect(world, pawn); }

}  // namespace ormela::jobs::tasks::chop
