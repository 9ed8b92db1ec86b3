#include "jobs/tasks/pick_up.hpp"

#include "jobs/tasks/task_common.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::tasks::pick_up {

bool start(world::GameWorld& world, Entity, const task::PickUp& task) {
  return target_exists(world, task.target);
}

bool tick(world::GameWorld&, Entity, const task::PickUp& task, std::uint32_t elapsed) {
  return ran_for(elapsed, task.work_ticks);
}

// The effect of a finished PickUp is not built yet: the job ends here instead of going on as if it
// had happened.
void complete(world::GameWorld& world, Entity pawn, const task::PickUp&) { end_job_without_effect(world, pawn); }

}  // namespace ormela::jobs::tasks::pick_up
