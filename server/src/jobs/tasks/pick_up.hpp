#pragma once

// Picking up: the pawn takes units of an item stack into its inventory.

#include <cstdint>

#include "jobs/tasks/task_rules.hpp"
#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::tasks::pick_up {

using world::Entity;

// Whether the task may start: the item is still in the store.
bool start(world::GameWorld& world, Entity pawn, const world::task::PickUp& task);
// One tick, `elapsed` counting this one; answers whether the task has finished.
bool tick(world::GameWorld& world, Entity pawn, const world::task::PickUp& task, std::uint32_t elapsed);
// The effects of the finished task.
void complete(world::GameWorld& world, Entity pawn, const world::task::PickUp& task);

}  // namespace ormela::jobs::tasks::pick_up

namespace ormela::jobs::tasks {

template <>
struct TaskRules<world::task::PickUp>
    : TaskRulesOf<world::task::PickUp, Stance::beside_target, &pick_up::start, &pick_up::tick, &pick_up::complete> {};

}  // namespace ormela::jobs::tasks
