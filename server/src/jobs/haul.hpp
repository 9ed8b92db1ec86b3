#pragma once

// The Haul job: pick up an item designated for hauling and put it down in a stockpile.

#include "jobs/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::haul {

// One planning step of a Haul job: reads and may rewrite the job's state and data, and answers
// the task to start next or the end of the job.
JobAction fsm(world::GameWorld& world, Entity pawn, Job& job);

}  // namespace ormela::jobs::haul
