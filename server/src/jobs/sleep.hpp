#pragma once

// The Sleep job: find an owned bed and sleep in it, or sleep on the ground.

#include <cstdint>
#include <optional>

#include "world/job_model.hpp"
#include "jobs/target_search.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::sleep {

using world::Entity;

// How long one sleep lasts, in a bed or on the ground.
inline constexpr std::uint32_t kSleepTicks = 500;

// One planning step of a Sleep job: find the nearest bed of the pawn's owner and walk onto it, then
// sleep there; without such a bed sleep where the pawn stands. Logs "[jobs] Sleep: found bed at
// ({x},{y})" or "[jobs] Sleep: no bed found, sleeping on ground" in the first step.
world::JobAction fsm(world::GameWorld& world, Entity pawn, world::Job& job);

// The nearest bed of the pawn's owner, in any area: an entity with `Position`, `Sleepable` and the
// same `Owner` id, not the pawn, not in `exclude` and not claimed. A pawn knows its owner's beds
// in every area joined to its own: no sight is asked for, a bed it cannot walk onto is passed over,
// and a bed in another area scores by the walk its portal route takes (target_score). Among equal
// scores the first in store order wins. None for a pawn without `Owner` or `Position`.
std::optional<world::NearestTarget> find_nearest_sleepable(const world::GameWorld& world, Entity pawn,
                                                    const ExcludeSet& exclude);

}  // namespace ormela::jobs::sleep
