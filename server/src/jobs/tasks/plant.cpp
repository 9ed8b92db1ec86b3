#include "jobs/tasks/plant.hpp"

#include "items/worked_from.hpp"
#include "jobs/tasks/task_common.hpp"
#include "utils/log.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::tasks::plant {

bool start(world::GameWorld& world, Entity, const world::task::Plant& task) {
  return target_exists(world, task.target);
}

// Shows the planting progress: the share of the task done so far of the site's work. A target
// without `Plantable` is left alone; one without `BeingPlanted` is only marked.
bool tick(world::GameWorld& world, Entity, const world::task::Plant& task, std::uint32_t elapsed) {
  if (set_site_work<Plantable, BeingPlanted>(world, task.target, progress_share(elapsed, task.ticks))) {
    world.mark_dirty(task.target);
  }
  return ran_for(elapsed, task.ticks);
}

// All the site's work is done; turning it into the plant is left to the blueprint slot of the same
// tick, once its materials are in too. The planter's cell is noted on the site, as a builder's is.
void complete(world::GameWorld& world, Entity pawn, const world::task::Plant& task) {
  set_site_work<Plantable, BeingPlanted>(world, task.target, 1.0);
  items::note_worked_from(world, task.target, pawn);
  world.mark_dirty(task.target);
  utils::log_line("[jobs] Plant: planting work complete");
}

}  // namespace ormela::jobs::tasks::plant
