#include "jobs/tasks/build.hpp"

#include "items/worked_from.hpp"
#include "jobs/tasks/task_common.hpp"
#include "utils/log.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::tasks::build {

bool start(world::GameWorld& world, Entity, const world::task::Build& task) {
  return target_exists(world, task.target);
}

// Shows the construction progress: the share of the task done so far of the blueprint's work. A
// target without `Buildable` is left alone; one without `UnderConstruction` is only marked.
bool tick(world::GameWorld& world, Entity, const world::task::Build& task, std::uint32_t elapsed) {
  if (set_site_work<Buildable, UnderConstruction>(world, task.target, progress_share(elapsed, task.ticks))) {
    world.mark_dirty(task.target);
  }
  return ran_for(elapsed, task.ticks);
}

// All the blueprint's work is done; turning it into the building is left to the blueprint slot of
// the same tick, once its materials are in too. The builder's cell is noted on the blueprint: what
// the building moves off its footprint goes to that side.
void complete(world::GameWorld& world, Entity pawn, const world::task::Build& task) {
  set_site_work<Buildable, UnderConstruction>(world, task.target, 1.0);
  items::note_worked_from(world, task.target, pawn);
  world.mark_dirty(task.target);
  utils::log_line("[jobs] Build: construction complete");
}

}  // namespace ormela::jobs::tasks::build
