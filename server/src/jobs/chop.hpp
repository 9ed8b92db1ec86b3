#pragma once

// The Chop job: walk next to a tree designated for chopping and chop it.

#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::chop {

using world::Entity;

// The work, in ticks before the pawn's skill, of a tree that does not say how much it needs.
inline constexpr double kDefaultWork = 40.0;

// One planning step of a Chop job: reads and may rewrite the job's state and data, and answers
// the task to start next or the end of the job.
world::JobAction fsm(world::GameWorld& world, Entity pawn, world::Job& job);

}  // namespace ormela::jobs::chop
