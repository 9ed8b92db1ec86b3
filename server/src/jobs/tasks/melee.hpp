#pragma once

// One strike at an adjacent pawn.

#include <cstdint>

#include "jobs/tasks/task_rules.hpp"
#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::tasks::melee {

using world::Entity;

// The damage of one strike; every strike interrupts what the target is doing.
inline constexpr double kMeleeDamage = 12.0;

// Whether the task may start: the target exists and stands next to the pawn (same area, within one cell of its footprint).
bool start(world::GameWorld& world, Entity pawn, const world::task::Melee& task);
// One tick, `elapsed` counting this one; answers whether the task has finished.
bool tick(world::GameWorld& world, Entity pawn, const world::task::Melee& task, std::uint32_t elapsed);
// The strike lands: a target still in the store takes `damage` of kMeleeDamage from the pawn, with
// the interrupt flag set. The pawn itself is not marked changed.
void complete(world::GameWorld& world, Entity pawn, const world::task::Melee& task);

}  // namespace ormela::jobs::tasks::melee

namespace ormela::jobs::tasks {

// A strike's own start asks for reach (a strike out of reach is refused), so its stance adds nothing.
template <>
struct TaskRules<world::task::Melee>
    : TaskRulesOf<world::task::Melee, Stance::anywhere, &melee::start, &melee::tick, &melee::complete> {};

}  // namespace ormela::jobs::tasks
