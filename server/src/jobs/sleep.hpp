#pragma once

// The Sleep job: find an owned bed and sleep in it, or sleep on the ground.

#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::sleep {

// One planning step of a Sleep job: reads and may rewrite the job's state and data, and answers
// the task to start next or the end of the job.
JobAction fsm(world::GameWorld& world, Entity pawn, Job& job);

}  // namespace ormela::jobs::sleep
