#pragma once

// Putting the carried item down around the pawn's cell.

#include <cstdint>

#include "jobs/tasks/task_rules.hpp"
#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::tasks::drop {

using world::Entity;

// Whether the task may start: always.
bool start(world::GameWorld& world, Entity pawn, const world::task::Drop& task);
// One tick, `elapsed` counting this one; answers whether the task has finished.
bool tick(world::GameWorld& world, Entity pawn, const world::task::Drop& task, std::uint32_t elapsed);
// The effects of the finished task.
void complete(world::GameWorld& world, Entity pawn, const world::task::Drop& task);

}  // namespace ormela::jobs::tasks::drop

namespace ormela::jobs::tasks {

template <>
struct TaskRules<world::task::Drop>
    : TaskRulesOf<world::task::Drop, Stance::anywhere, &drop::start, &drop::tick, &drop::complete> {};

}  // namespace ormela::jobs::tasks
