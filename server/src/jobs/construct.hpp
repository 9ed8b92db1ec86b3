#pragma once

// The Construct job: fetch the materials a blueprint still needs, deliver them and build it.

#include "jobs/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::construct {

// One planning step of a Construct job: reads and may rewrite the job's state and data, and answers
// the task to start next or the end of the job.
JobAction fsm(world::GameWorld& world, Entity pawn, Job& job);

}  // namespace ormela::jobs::construct
