#pragma once

// Relaxing at a leisure item.

#include <cstdint>

#include "jobs/tasks/task_rules.hpp"
#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::tasks::relax {

using world::Entity;

// The mood a relaxation gains per point of its leisure item's quality.
inline constexpr double kMoodPerQuality = 40.0;

// Whether the task may start: the target is a leisure item.
bool start(world::GameWorld& world, Entity pawn, const world::task::Relax& task);
// One tick, `elapsed` counting this one; answers whether the task has finished.
bool tick(world::GameWorld& world, Entity pawn, const world::task::Relax& task, std::uint32_t elapsed);
// The effects of the finished task.
void complete(world::GameWorld& world, Entity pawn, const world::task::Relax& task);

}  // namespace ormela::jobs::tasks::relax

namespace ormela::jobs::tasks {

template <>
struct TaskRules<world::task::Relax>
    : TaskRulesOf<world::task::Relax, Stance::beside_target, &relax::start, &relax::tick, &relax::complete> {};

}  // namespace ormela::jobs::tasks
