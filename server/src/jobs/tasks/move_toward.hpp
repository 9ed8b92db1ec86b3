#pragma once

// One step toward a goal cell in the pawn's own area; the planner then decides again. The step
// itself is walked like a MoveTo (see move_to.hpp).

#include <cstdint>

#include "jobs/tasks/move_to.hpp"
#include "jobs/tasks/task_rules.hpp"
#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::tasks::move_toward {

using world::Entity;

// The pawn must stand in the task's area (an empty area is no area here). A pawn on the goal starts
// with no path; otherwise its path becomes the first cell of a path to the goal. No path: the task
// cannot start (nothing is logged).
bool start(world::GameWorld& world, Entity pawn, const world::task::MoveToward& task);

}  // namespace ormela::jobs::tasks::move_toward

namespace ormela::jobs::tasks {

using world::Entity;

// The step is walked like a MoveTo.
template <>
struct TaskRules<world::task::MoveToward> {
  static constexpr Stance kStance = Stance::anywhere;
  static bool start(world::GameWorld& world, Entity pawn, const world::task::MoveToward& task) {
    return move_toward::start(world, pawn, task);
  }
  static TaskTick tick(world::GameWorld& world, Entity pawn, const world::task::MoveToward&, std::uint32_t) {
    return move_to::tick(world, pawn);
  }
  static void complete(world::GameWorld& world, Entity pawn, const world::task::MoveToward&) {
    move_to::complete(world, pawn);
  }
};

}  // namespace ormela::jobs::tasks
