/*
 * Looks up targets in the entity store and drops a pawn's job without applying its task's effects.
 */
#include "jobs/tasks/task_common.hpp"

#include "jobs/tasks/claims.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::tasks {

bool target_exists(const world::GameWorld& world, Entity target) { return world.ecs.contains(target); }

void end_job_without_effect(world::GameWorld& world, Entity pawn) {
  // Done while `Job` is still present, as the call is handed only the pawn.
  release_job_target(world, pawn);
  world.ecs.remove<Job>(pawn);
}

}  // namespace ormela::jobs::tasks
