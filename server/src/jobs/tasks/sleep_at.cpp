#include "jobs/tasks/sleep_at.hpp"

#include "jobs/tasks/task_common.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::tasks::sleep_at {

bool start(world::GameWorld& world, Entity pawn, const task::SleepAt& task) {
  return task.target == pawn || world.ecs.has<Sleepable>(task.target);
}

bool tick(world::GameWorld&, Entity, const task::SleepAt& task, std::uint32_t elapsed) {
  return ran_for(elapsed, task.ticks);
}

// The effect of a finished SleepAt is not built yet: the job ends here instead of going on as if it
// had happened.
void complete(world::GameWorld& world, Entity pawn, const task::SleepAt&) { end_job_without_effect(world, pawn); }

}  // namespace ormela::jobs::tasks::sleep_at
