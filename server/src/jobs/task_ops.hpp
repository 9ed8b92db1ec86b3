#pragma once

// Running any task: whether it may start, one tick of it while it runs, and its effects once it has
// finished, each handed to the rules of the task's kind (`tasks::TaskRules`, declared with each
// kind under jobs/tasks/; Wait's, which only waits, in jobs/tasks/task_rules.hpp). Where the pawn
// must stand to begin a task is its kind's `kStance`, asked here.

#include <cstdint>
#include <optional>

#include "jobs/tasks/task_rules.hpp"
#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs {

using world::Entity;

// What came of asking a task to start.
enum class TaskStart : std::uint8_t {
  started,
  // The rules of the task's kind refuse it: its target is gone, a walk has no path, ...
  refused,
  // The task's kind acts from beside its target (Stance::beside_target) and the pawn does not stand
  // beside the target in the target's own area (stands_beside). The pawn's job plans again.
  away_from_target,
};

// Whether the task may start for the pawn. Only the walks change the world here (the pawn's path).
TaskStart start_task(world::GameWorld& world, Entity pawn, const world::Task& task);

// Whether the task's kind is done from beside its target (its rules' stance is beside_target):
// relaxing, harvesting, chopping, mining, building, planting, crafting, picking up and delivering.
bool acts_from_beside(const world::Task& task);

// Whether the pawn stands on the target's footprint or on a cell next to it, in the target's own
// area: where a task done from beside the target begins, and where a strike lands. A walk that
// crossed to a target's area ends beside it on its side, never on the cell it came through.
bool stands_beside(const world::GameWorld& world, Entity pawn, Entity target);

// One tick of the pawn's running task, whose `elapsed` the caller has just raised: whether it goes
// on, has finished, or (a walk) was cut short. Running for a pawn without `ActiveTask`.
tasks::TaskTick tick_task(world::GameWorld& world, Entity pawn);

// The effects of the pawn's finished task.
void complete_task(world::GameWorld& world, Entity pawn, const world::Task& task);

// Whether the task is a walk (MoveTo or MoveToward).
bool is_move(const world::Task& task);

}  // namespace ormela::jobs
