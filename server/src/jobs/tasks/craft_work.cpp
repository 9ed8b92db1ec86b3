#include "jobs/tasks/craft_work.hpp"

#include <string>
#include <variant>

#include "jobs/tasks/task_common.hpp"
#include "world/game_world.hpp"
#include "items/work_completion.hpp"
#include "items/worked_from.hpp"

namespace ormela::jobs::tasks::craft_work {

bool start(world::GameWorld& world, Entity, const world::task::CraftWork& task) {
  return target_exists(world, task.target);
}

// Shows the crafting progress as ticks run of ticks to run; the workshop is marked changed even
// when it has no `WorkshopState` to write.
bool tick(world::GameWorld& world, Entity, const world::task::CraftWork& task, std::uint32_t elapsed) {
  if (WorkshopState* state = world.ecs.get<WorkshopState>(task.target)) {
    state->work_done = static_cast<double>(elapsed);
    state->work_required = static_cast<double>(task.ticks);
  }
  world.mark_dirty(task.target);
  return ran_for(elapsed, task.ticks);
}

// The recipe of the pawn's craft job is made at the workshop, its outputs put down on the crafter's
// side. A pawn whose job is no longer a craft job makes nothing.
void complete(world::GameWorld& world, Entity pawn, const world::task::CraftWork& task) {
  const world::Job* job = world.ecs.get<world::Job>(pawn);
  if (job == nullptr) return;
  const auto* craft = std::get_if<world::job_data::CraftJob>(&job->data);
  if (craft == nullptr) return;
  const std::string recipe_id = craft->recipe_id;
  const Position* workshop = world.ecs.get<Position>(task.target);
  const std::optional<I32Pair> crafter =
      workshop != nullptr ? items::standing_cell(world, pawn, workshop->area) : std::nullopt;
  items::finalize_crafting(world, task.target, recipe_id, crafter);
}

}  // namespace ormela::jobs::tasks::craft_work
