#pragma once

// Sleeping: in a bed, or on the ground when the target is the pawn itself.

#include <cstdint>

#include "jobs/tasks/task_rules.hpp"
#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::tasks::sleep_at {

using world::Entity;

// Whether the task may start: the target is the pawn itself, or a bed (`Sleepable`).
bool start(world::GameWorld& world, Entity pawn, const world::task::SleepAt& task);
// One tick, `elapsed` counting this one; answers whether the task has finished.
bool tick(world::GameWorld& world, Entity pawn, const world::task::SleepAt& task, std::uint32_t elapsed);
// The effects of the finished task.
void complete(world::GameWorld& world, Entity pawn, const world::task::SleepAt& task);

}  // namespace ormela::jobs::tasks::sleep_at

namespace ormela::jobs::tasks {

template <>
struct TaskRules<world::task::SleepAt>
    : TaskRulesOf<world::task::SleepAt, Stance::anywhere, &sleep_at::start, &sleep_at::tick, &sleep_at::complete> {};

}  // namespace ormela::jobs::tasks
