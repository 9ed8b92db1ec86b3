#pragma once

// Where a job's walk is aimed: the open cell beside a target nearest the pawn, and, for a walk cut
// short because its goal cell has come to block (a wall finished there), the walk that takes its
// place. Such a walk is aimed again at another open cell beside the target it was heading for, so
// that no job reports a missing item or an unreachable target while a walk can still end beside it.
// Each job kind says what its walks head for (planner.cpp's table); these are the rules they share.

#include <optional>

#include "jobs/target_search.hpp"
#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs {

using world::Entity;

// The footprint an item found on the map is worked from: its own cell, whatever its size.
Footprint item_footprint(const world::NearestTarget& item);

// The walk to the open cell beside the footprint nearest the pawn (approach_tile).
world::task::MoveTo walk_beside(const world::GameWorld& world, Entity pawn, Footprint footprint);

// The walk to the open cell beside the target nearest the pawn, taking the place of `cut`, when the
// cut walk's goal lay on the target or beside it in its area (the walk headed for it); none
// otherwise, or for a target without `Position`.
std::optional<world::task::MoveTo> walk_beside_again(const world::GameWorld& world, Entity pawn, Entity target,
                                                     const world::task::MoveTo& cut);

// The general rule for a cut walk: aimed again beside the job's claimed target (its site, food,
// bed, seat, item or work target) when it was heading for it; none when the job has no target.
std::optional<world::task::MoveTo> walk_beside_job_target(world::GameWorld& world, Entity pawn, const world::Job& job,
                                                          const world::task::MoveTo& cut);

// The rule of a kind whose walks never head for a target (a walk away from a threat): none, the cut
// walk is laid again to its own goal.
std::optional<world::task::MoveTo> lay_cut_walk_again(world::GameWorld& world, Entity pawn, const world::Job& job,
                                                      const world::task::MoveTo& cut);

}  // namespace ormela::jobs
