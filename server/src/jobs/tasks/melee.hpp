#pragma once

// One strike at an adjacent pawn.

#include <cstdint>

#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::tasks::melee {

// Whether the task may start: the target exists and stands next to the pawn (same area, within one cell of its footprint).
bool start(world::GameWorld& world, Entity pawn, const task::Melee& task);
// One tick, `elapsed` counting this one; answers whether the task has finished.
bool tick(world::GameWorld& world, Entity pawn, const task::Melee& task, std::uint32_t elapsed);
// The effects of the finished task.
void complete(world::GameWorld& world, Entity pawn, const task::Melee& task);

}  // namespace ormela::jobs::tasks::melee
