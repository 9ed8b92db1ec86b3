#pragma once

// The Leisure job: walk next to the best leisure item the pawn knows of and relax there.

#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::leisure {

// One planning step of a Leisure job: reads and may rewrite the job's state and data, and answers
// the task to start next or the end of the job.
JobAction fsm(world::GameWorld& world, Entity pawn, Job& job);

}  // namespace ormela::jobs::leisure
