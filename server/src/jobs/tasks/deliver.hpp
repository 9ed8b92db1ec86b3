#pragma once

// Delivering the carried item to a blueprint, planting site or workshop.

#include <cstdint>

#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::tasks::deliver {

// Whether the task may start: the site is still in the store.
bool start(world::GameWorld& world, Entity pawn, const task::Deliver& task);
// One tick, `elapsed` counting this one; answers whether the task has finished.
bool tick(world::GameWorld& world, Entity pawn, const task::Deliver& task, std::uint32_t elapsed);
// The effects of the finished task.
void complete(world::GameWorld& world, Entity pawn, const task::Deliver& task);

}  // namespace ormela::jobs::tasks::deliver
