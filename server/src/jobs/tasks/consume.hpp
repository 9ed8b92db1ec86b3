#pragma once

// Eating: the pawn eats units of food it carries (or that lies under it).

#include <cstdint>

#include "jobs/tasks/task_rules.hpp"
#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::tasks::consume {

using world::Entity;

// Whether the task may start: the food is still in the store.
bool start(world::GameWorld& world, Entity pawn, const world::task::Consume& task);
// One tick, `elapsed` counting this one; answers whether the task has finished.
bool tick(world::GameWorld& world, Entity pawn, const world::task::Consume& task, std::uint32_t elapsed);
// The effects of the finished task.
void complete(world::GameWorld& world, Entity pawn, const world::task::Consume& task);

}  // namespace ormela::jobs::tasks::consume

namespace ormela::jobs::tasks {

template <>
struct TaskRules<world::task::Consume>
    : TaskRulesOf<world::task::Consume, Stance::anywhere, &consume::start, &consume::tick, &consume::complete> {};

}  // namespace ormela::jobs::tasks
