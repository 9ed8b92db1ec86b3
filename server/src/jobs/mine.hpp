#pragma once

// The Mine job: walk next to a rock designated for mining and mine it.

#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::mine {

using world::Entity;

// The work, in ticks before the pawn's skill, of a rock that does not say how much it needs.
inline constexpr double kDefaultWork = 60.0;

// One planning step of a Mine job: reads and may rewrite the job's state and data, and answers
// the task to start next or the end of the job.
world::JobAction fsm(world::GameWorld& world, Entity pawn, world::Job& job);

}  // namespace ormela::jobs::mine
