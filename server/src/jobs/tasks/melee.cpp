#include "jobs/tasks/melee.hpp"

#include "jobs/tasks/task_common.hpp"
#include "world/game_world.hpp"
#include "world/queries.hpp"

namespace ormela::jobs::tasks::melee {

bool start(world::GameWorld& world, Entity pawn, const task::Melee& task) {
  return target_exists(world, task.target) && world::is_melee_adjacent(world, pawn, task.target);
}

bool tick(world::GameWorld&, Entity, const task::Melee& task, std::uint32_t elapsed) {
  return ran_for(elapsed, task.ticks);
}

// The effect of a finished Melee is not built yet: the job ends here instead of going on as if it
// had happened.
void complete(world::GameWorld& world, Entity pawn, const task::Melee&) { end_job_without_effect(world, pawn); }

}  // namespace ormela::jobs::tasks::melee
