#pragma once

// The Craft job: fetch a queued recipe's inputs to its workshop and craft it.

#include "jobs/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::craft {

// One planning step of a Craft job: reads and may rewrite the job's state and data, and answers
// the task to start next or the end of the job.
JobAction fsm(world::GameWorld& world, Entity pawn, Job& job);

}  // namespace ormela::jobs::craft
