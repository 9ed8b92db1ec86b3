#pragma once

// Running any task: whether it may start, one tick of it while it runs, and its effects once it has
// finished, each handed to the rules of the task's kind (`tasks::TaskRules`, declared with each
// kind under jobs/tasks/; Wait's, which only waits, in jobs/tasks/task_rules.hpp).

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
  // The task acts from beside its target (acts_from_beside) and the pawn does not stand beside the
  // target in the target's own area: on its footprint or next to it. The pawn's job plans again.
  away_from_target,
};

// Whether the task may start for the pawn. Only the walks change the world here (the pawn's path).
TaskStart start_task(world::GameWorld& world, Entity pawn, const world::Task& task);

// Whether the task is done from beside its target: relaxing, harvesting, chopping, mining, building,
// planting and crafting.
bool acts_from_beside(const world::Task& task);

// One tick of the pawn's running task, whose `elapsed` the caller has just raised: whether it goes
// on, has finished, or (a walk) was cut short. Running for a pawn without `ActiveTask`.
tasks::TaskTick tick_task(world::GameWorld& world, Entity pawn);

// The effects of the pawn's finished task.
void complete_task(world::GameWorld& world, Entity pawn, const world::Task& task);

// Whether the task is a walk (MoveTo or MoveToward).
bool is_move(const world::Task& task);

}  // namespace ormela::jobs
