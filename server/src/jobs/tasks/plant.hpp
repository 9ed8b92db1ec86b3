#pragma once

// Planting a planting site; its planting progress is shown every tick.

#include <cstdint>

#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::tasks::plant {

// Whether the task may start: the planting site is still in the store.
bool start(world::GameWorld& world, Entity pawn, const task::Plant& task);
// One tick, `elapsed` counting this one; answers whether the task has finished.
bool tick(world::GameWorld& world, Entity pawn, const task::Plant& task, std::uint32_t elapsed);
// The effects of the finished task.
void complete(world::GameWorld& world, Entity pawn, const task::Plant& task);

}  // namespace ormela::jobs::tasks::plant
