#pragma once

// The Flee job: run from the nearest threat to a cell farther away from it.

#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::flee {

// One planning step of a Flee job: reads and may rewrite the job's state and data, and answers
// the task to start next or the end of the job.
JobAction fsm(world::GameWorld& world, Entity pawn, Job& job);

}  // namespace ormela::jobs::flee
