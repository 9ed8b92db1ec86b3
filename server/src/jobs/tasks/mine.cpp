#include "jobs/tasks/mine.hpp"

#include "jobs/tasks/task_common.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::tasks::mine {

bool start(world::GameWorld& world, Entity, const task::Mine& task) {
  return target_exists(world, task.target);
}

bool tick(world::GameWorld&, Entity, const task::Mine& task, std::uint32_t elapsed) {
  return ran_for(elapsed, task.ticks);
}

// The effect of a finished Mine is not built yet: the job ends here instead of going on as if it
// had happened.
void complete(world::GameWorld& world, Entity pawn, const task::Mine&) { end_job_without_effect(world, pawn); }

}  // namespace ormela::jobs::tasks::mine
