#pragma once

// Chopping a designated tree.

#include <cstdint>

#include "jobs/tasks/task_rules.hpp"
#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::tasks::chop {

using world::Entity;

// Whether the task may start: the tree is still in the store.
bool start(world::GameWorld& world, Entity pawn, const world::task::Chop& task);
// One tick, `elapsed` counting this one; answers whether the task has finished.
bool tick(world::GameWorld& world, Entity pawn, const world::task::Chop& task, std::uint32_t elapsed);
// The effects of the finished task.
void complete(world::GameWorld& world, Entity pawn, const world::task::Chop& task);

}  // namespace ormela::jobs::tasks::chop

namespace ormela::jobs::tasks {

template <>
struct TaskRules<world::task::Chop>
    : TaskRulesOf<world::task::Chop, Stance::beside_target, &chop::start, &chop::tick, &chop::complete> {};

}  // namespace ormela::jobs::tasks
