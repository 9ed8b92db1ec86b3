#pragma once

// Building a blueprint; its construction progress is shown every tick.

#include <cstdint>

#include "jobs/tasks/task_rules.hpp"
#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::tasks::build {

using world::Entity;

// Whether the task may start: the blueprint is still in the store.
bool start(world::GameWorld& world, Entity pawn, const world::task::Build& task);
// One tick, `elapsed` counting this one; answers whether the task has finished.
bool tick(world::GameWorld& world, Entity pawn, const world::task::Build& task, std::uint32_t elapsed);
// The effects of the finished task.
void complete(world::GameWorld& world, Entity pawn, const world::task::Build& task);

}  // namespace ormela::jobs::tasks::build

namespace ormela::jobs::tasks {

template <>
struct TaskRules<world::task::Build>
    : TaskRulesOf<world::task::Build, Stance::beside_target, &build::start, &build::tick, &build::complete> {};

}  // namespace ormela::jobs::tasks
