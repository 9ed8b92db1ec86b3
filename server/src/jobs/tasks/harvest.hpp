#pragma once

// Harvesting a designated plant.

#include <cstdint>

#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::tasks::harvest {

// Whether the task may start: the plant is still in the store.
bool start(world::GameWorld& world, Entity pawn, const task::Harvest& task);
// One tick, `elapsed` counting this one; answers whether the task has finished.
bool tick(world::GameWorld& world, Entity pawn, const task::Harvest& task, std::uint32_t elapsed);
// The effects of the finished task.
void complete(world::GameWorld& world, Entity pawn, const task::Harvest& task);

}  // namespace ormela::jobs::tasks::harvest
