/*
 * Times one strike and lands it as a damage event on the target, so that tick touches nothing in
 * the world and the blow falls only in complete.
 */
#include "jobs/tasks/melee.hpp"

#include "world/job_events.hpp"
#include "jobs/tasks/task_common.hpp"
#include "world/game_world.hpp"
#include "world/queries.hpp"

namespace ormela::jobs::tasks::melee {

bool start(world::GameWorld& world, Entity pawn, const world::task::Melee& task) {
  return target_exists(world, task.target) && world::is_melee_adjacent(world, pawn, task.target);
}

bool tick(world::GameWorld&, Entity, const world::task::Melee& task, std::uint32_t elapsed) {
  return ran_for(elapsed, task.ticks);
}

void complete(world::GameWorld& world, Entity pawn, const world::task::Melee& task) {
  // The target was there at the start but may have left the store during the ticks since.
  if (!target_exists(world, task.target)) return;
  world::DamageData blow{kMeleeDamage, pawn, true};
  world.emit(task.target, world::Event::damage, blow);
}

}  // namespace ormela::jobs::tasks::melee
