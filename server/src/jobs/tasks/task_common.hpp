#pragma once

// What several task kinds share: the existence test of their target, the end of a counted task and
// the work shown on a building or planting site.

#include <cstdint>

#include "world/game_world.hpp"
#include "world/job_model.hpp"

namespace ormela::jobs::tasks {

using world::Entity;

// Whether the target is still in the entity store (an entity queued for destruction still is).
bool target_exists(const world::GameWorld& world, Entity target);

// Whether a task that lasts `ticks` is over after `elapsed` ticks: a count of 0 or 1 ends on the
// first tick.
constexpr bool ran_for(std::uint32_t elapsed, std::uint32_t ticks) { return elapsed >= ticks; }

// The share of a work task done after `elapsed` of its `ticks` (a count of 0 counting as 1), as
// the work tasks show their progress on their target.
constexpr double progress_share(std::uint32_t elapsed, std::uint32_t ticks) {
  return static_cast<double>(elapsed) / static_cast<double>(ticks == 0 ? 1 : ticks);
}

// Sets the work done on a site (`Site`, e.g. UnderConstruction) to `share` of the work its
// definition (`Def`, e.g. Buildable) requires. Answers false, changing nothing, for a target
// without `Def`; a target with `Def` but without `Site` is left as it is.
template <class Def, class Site>
bool set_site_work(world::GameWorld& world, Entity target, double share) {
  const Def* def = world.ecs.get<Def>(target);
  if (def == nullptr) return false;
  if (Site* site = world.ecs.get<Site>(target)) site->work_done = share * def->work_required;
  return true;
}

}  // namespace ormela::jobs::tasks
