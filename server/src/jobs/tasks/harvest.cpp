#include "jobs/tasks/harvest.hpp"

#include "jobs/tasks/task_common.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::tasks::harvest {

bool start(world::GameWorld& world, Entity, const task::Harvest& task) {
  return target_exists(world, task.target);
}

bool tick(world::GameWorld&, Entity, const task::Harvest& task, std::uint32_t elapsed) {
  return ran_for(elapsed, task.ticks);
}

// The effect of a finished Harvest is not built yet: the job ends here instead of going on as if it
// had happened.
void complete(world::GameWorld& world, Entity pawn, const task::Harvest&) { end_job_without_effect(world, pawn); }

}  // namespace ormela::jobs::tasks::harvest
