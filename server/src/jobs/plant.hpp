#pragma once

// The Plant job: fetch the materials a planting site still needs, deliver them and plant it.

#include "jobs/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::plant {

// One planning step of a Plant job: reads and may rewrite the job's state and data, and answers
// the task to start next or the end of the job.
JobAction fsm(world::GameWorld& world, Entity pawn, Job& job);

}  // namespace ormela::jobs::plant
