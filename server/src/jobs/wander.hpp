#pragma once

// The Wander job: walk to a random free cell at most two cells away, pause, and end.

#include <cstdint>

#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::wander {

using world::Entity;

// The pause after the walk lasts kPauseMinTicks plus a draw from 0 to kPauseSpreadTicks - 1.
inline constexpr std::uint32_t kPauseMinTicks = 20;
inline constexpr std::uint32_t kPauseSpreadTicks = 40;

// One planning step of a Wander job: reads and may rewrite the job's state and data, and answers
// the task to start next or the end of the job.
world::JobAction fsm(world::GameWorld& world, Entity pawn, world::Job& job);

}  // namespace ormela::jobs::wander
