#pragma once

// The MoveCommand job: walk to the cell a player ordered, and end.

#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::move_cmd {

using world::Entity;

// One planning step of a MoveCommand job: reads and may rewrite the job's state and data, and answers
// the task to start next or the end of the job.
world::JobAction fsm(world::GameWorld& world, Entity pawn, world::Job& job);

}  // namespace ormela::jobs::move_cmd
