#pragma once

// Mining a designated rock.

#include <cstdint>

#include "jobs/tasks/task_rules.hpp"
#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::tasks::mine {

using world::Entity;

// Whether the task may start: the rock is still in the store.
bool start(world::GameWorld& world, Entity pawn, const world::task::Mine& task);
// One tick, `elapsed` counting this one; answers whether the task has finished.
bool tick(world::GameWorld& world, Entity pawn, const world::task::Mine& task, std::uint32_t elapsed);
// The effects of the finished task.
void complete(world::GameWorld& world, Entity pawn, const world::task::Mine& task);

}  // namespace ormela::jobs::tasks::mine

namespace ormela::jobs::tasks {

template <>
struct TaskRules<world::task::Mine>
    : TaskRulesOf<world::task::Mine, Stance::beside_target, &mine::start, &mine::tick, &mine::complete> {};

}  // namespace ormela::jobs::tasks
