/*
 * Times the mining and leaves its whole effect to take_down; start and tick change nothing
 * themselves, so a task that stops before complete has done nothing to the rock.
 */
#include "jobs/tasks/mine.hpp"

#include "jobs/tasks/task_common.hpp"
#include "jobs/tasks/yields.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::tasks::mine {

bool start(world::GameWorld& world, Entity, const world::task::Mine& task) {
  return target_exists(world, task.target);
}

bool tick(world::GameWorld&, Entity, const world::task::Mine& task, std::uint32_t elapsed) {
  return ran_for(elapsed, task.ticks);
}

void complete(world::GameWorld& world, Entity pawn, const world::task::Mine& task) {
  take_down(world, task.target, YieldKind::Mine, pawn);
}

}  // namespace ormela::jobs::tasks::mine
