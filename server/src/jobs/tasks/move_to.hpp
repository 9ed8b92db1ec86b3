#pragma once

// Walking: a MoveTo lays out the pawn's `MovePath` to its goal, through portals when the goal lies
// in another area; every tick the pawn then steps one cell along it while its energy lasts, and
// rests to regain energy otherwise. MoveToward walks the same way (see move_toward.hpp).

#include <cstdint>

#include "jobs/tasks/task_rules.hpp"
#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::tasks::move_to {

using world::Entity;

// Energy one step spends, and energy one resting tick regains.
inline constexpr double kStepEnergy = 100.0;
inline constexpr double kRestRecharge = 20.0;

// Lays out the path to the goal (an empty area meaning the pawn's own). A pawn already on the goal
// starts with no path. Without a path the reason is logged, the old path stays and the task
// cannot start; a pawn without `Position` cannot start either.
bool start(world::GameWorld& world, Entity pawn, const world::task::MoveTo& task);

// One tick of a walk (MoveTo and MoveToward alike): a pawn whose energy is below 0 rests, any other
// takes the next step of its path, entering the step's area when it differs. Answers finished once
// the path is walked, in the tick of the last step, or when the pawn has no path, `Position` or
// `Pawn`. Each step is checked first, as the path may have been laid before the world changed: a
// step onto a cell that now blocks (or past two that block, at a corner), or across a portal link
// that no longer joins the pawn's cell to the step's area, is not taken, and the walk is cut short
// where the pawn stands, its path left as it was. A pawn on a cell that came to block steps off it.
TaskTick tick(world::GameWorld& world, Entity pawn);

// The walk is over: the pawn's `MovePath` goes.
void complete(world::GameWorld& world, Entity pawn);

}  // namespace ormela::jobs::tasks::move_to

namespace ormela::jobs::tasks {

using world::Entity;

template <>
struct TaskRules<world::task::MoveTo> {
  static constexpr Stance kStance = Stance::anywhere;
  static bool start(world::GameWorld& world, Entity pawn, const world::task::MoveTo& task) {
    return move_to::start(world, pawn, task);
  }
  static TaskTick tick(world::GameWorld& world, Entity pawn, const world::task::MoveTo&, std::uint32_t) {
    return move_to::tick(world, pawn);
  }
  static void complete(world::GameWorld& world, Entity pawn, const world::task::MoveTo&) {
    move_to::complete(world, pawn);
  }
};

}  // namespace ormela::jobs::tasks
