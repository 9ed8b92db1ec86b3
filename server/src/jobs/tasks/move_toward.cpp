/*
 * Starts a walk of at most one cell: a path to the goal is searched, but only its first cell is
 * stored for the shared walking tick.
 */
#include "jobs/tasks/move_toward.hpp"

#include <utility>

#include "world/pathfinding.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::tasks::move_toward {

bool start(world::GameWorld& world, Entity pawn, const world::task::MoveToward& task) {
  const Position* pos = world.ecs.get<Position>(pawn);
  if (pos == nullptr || pos->area != task.area) return false;
  const I32Pair from{pos->x, pos->y};
  const I32Pair goal{task.goal_x, task.goal_y};
  if (from == goal) {
    // A path left from an earlier walk would otherwise still be followed; without one the tick
    // finishes at once.
    world.ecs.remove<MovePath>(pawn);
    return true;
  }
  const world::CellPath cells = world::find_path(from, goal, task.area, world.cartographer);
  if (cells.empty()) return false;
  world.ecs.insert(pawn, MovePath::from_single_area(task.area, {cells.front()}));
  return true;
}

}  // namespace ormela::jobs::tasks::move_toward
