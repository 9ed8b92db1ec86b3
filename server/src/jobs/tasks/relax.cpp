#include "jobs/tasks/relax.hpp"

#include "jobs/tasks/task_common.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::tasks::relax {

bool start(world::GameWorld& world, Entity, const task::Relax& task) {
  return world.ecs.has<LeisureItem>(task.target);
}

bool tick(world::GameWorld&, Entity, const task::Relax& task, std::uint32_t elapsed) {
  return ran_for(elapsed, task.ticks);
}

// The effect of a finished Relax is not built yet: the job ends here instead of going on as if it
// had happened.
void complete(world::GameWorld& world, Entity pawn, const task::Relax&) { end_job_without_effect(world, pawn); }

}  // namespace ormela::jobs::tasks::relax
