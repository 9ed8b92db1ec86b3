#pragma once

// The Leisure job: walk next to the best leisure item the pawn knows of and relax there.

#include <cstdint>

#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::leisure {

using world::Entity;

// How long one spell of relaxing lasts.
inline constexpr std::uint32_t kRelaxTicks = 200;

// One planning step of a Leisure job: find the best leisure item the pawn may know of, claim it
// and walk to the free cell next to it nearest the pawn; relax there; done. Logs "[jobs] Leisure:
// no leisure item found" or "[jobs] Leisure: heading to spot ({x},{y}) for target ({x},{y})" in the
// first step.
world::JobAction fsm(world::GameWorld& world, Entity pawn, world::Job& job);

}  // namespace ormela::jobs::leisure
