/*
 * Chopping waits out the task's ticks without touching the world, then hands the target to the
 * shared take_down with the Chop yield kind and the pawn that did the work.
 */
#include "jobs/tasks/chop.hpp"

#include "jobs/tasks/task_common.hpp"
#include "jobs/tasks/yields.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::tasks::chop {

bool start(world::GameWorld& world, Entity, const world::task::Chop& task) {
  return target_exists(world, task.target);
}

bool tick(world::GameWorld&, Entity, const world::task::Chop& task, std::uint32_t elapsed) {
  return ran_for(elapsed, task.ticks);
}

void complete(world::GameWorld& world, Entity pawn, const world::task::Chop& task) {
  take_down(world, task.target, YieldKind::Chop, pawn);
}

}  // namespace ormela::jobs::tasks::chop
