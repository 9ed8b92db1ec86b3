#include "jobs/tasks/consume.hpp"

#include "jobs/tasks/task_common.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::tasks::consume {

bool start(world::GameWorld& world, Entity, const task::Consume& task) {
  return target_exists(world, task.target);
}

// Ends on its first tick.
bool tick(world::GameWorld&, Entity, const task::Consume&, std::uint32_t) { return true; }

// The effect of a finished Consume is not built yet: the job ends here instead of going on as if it
// had happened.
void complete(world::GameWorld& world, Entity pawn, const task::Consume&) { end_job_without_effect(world, pawn); }

}  // namespace ormela::jobs::tasks::consume
