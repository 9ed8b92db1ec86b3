#pragma once

// Crafting at a workshop; the crafting progress is shown every tick.

#include <cstdint>

#include "jobs/tasks/task_rules.hpp"
#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::tasks::craft_work {

using world::Entity;

// Whether the task may start: the workshop is still in the store.
bool start(world::GameWorld& world, Entity pawn, const world::task::CraftWork& task);
// One tick, `elapsed` counting this one; answers whether the task has finished.
bool tick(world::GameWorld& world, Entity pawn, const world::task::CraftWork& task, std::uint32_t elapsed);
// The effects of the finished task.
void complete(world::GameWorld& world, Entity pawn, const world::task::CraftWork& task);

}  // namespace ormela::jobs::tasks::craft_work

namespace ormela::jobs::tasks {

template <>
struct TaskRules<world::task::CraftWork>
    : TaskRulesOf<world::task::CraftWork, Stance::beside_target, &craft_work::start, &craft_work::tick,
                  &craft_work::complete> {};

}  // namespace ormela::jobs::tasks
