#pragma once

// One step toward a goal cell in the pawn's own area; the planner then decides again. The step
// itself is walked like a MoveTo (see move_to.hpp).

#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::tasks::move_toward {

// The pawn must stand in the task's area (an empty area is no area here). A pawn on the goal starts
// with no path; otherwise its path becomes the first cell of a path to the goal. No path: the task
// cannot start (nothing is logged).
bool start(world::GameWorld& world, Entity pawn, const task::MoveToward& task);

}  // namespace ormela::jobs::tasks::move_toward
