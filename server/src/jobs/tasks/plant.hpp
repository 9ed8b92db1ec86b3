#pragma once

// Planting a planting site; its planting progress is shown every tick.

#include <cstdint>

#include "jobs/tasks/task_rules.hpp"
#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::tasks::plant {

using world::Entity;

// Whether the task may start: the planting site is still in the store.
bool start(world::GameWorld& world, Entity pawn, const world::task::Plant& task);
// One tick, `elapsed` counting this one; answers whether the task has finished.
bool tick(world::GameWorld& world, Entity pawn, const world::task::Plant& task, std::uint32_t elapsed);
// The effects of the finished task.
void complete(world::GameWorld& world, Entity pawn, const world::task::Plant& task);

}  // namespace ormela::jobs::tasks::plant

namespace ormela::jobs::tasks {

template <>
struct TaskRules<world::task::Plant>
    : TaskRulesOf<world::task::Plant, Stance::beside_target, &plant::start, &plant::tick, &plant::complete> {};

}  // namespace ormela::jobs::tasks
