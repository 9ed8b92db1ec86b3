#include "jobs/tasks/move_to.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "utils/log.hpp"
#include "world/pathfinding.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::tasks::move_to {
namespace {

std::string cell_text(std::int32_t x, std::int32_t y) {
  return "(" + std::to_string(x) + "," + std::to_string(y) + ")";
}

// Whether the walker standing at `at` may step to `cell` of `area` as its path says: within the
// area, a move the map still allows; into another area, onto a cell that does not block, through a
// portal link that still joins the walker's cell to it.
bool step_still_open(const world::GameWorld& world, Entity walker, const Position& at, std::string_view area,
                     I32Pair cell) {
  const I32Pair here{at.x, at.y};
  if (area == at.area) return world.step_open_within(walker, area, here, cell);
  return !world.cartographer.is_blocking(area, cell.first, cell.second) &&
         world.cartographer.portal_leads(at.area, here, area, cell);
}

}  // namespace

bool start(world::GameWorld& world, Entity pawn, const world::task::MoveTo& task) {
  const Position* pos = world.ecs.get<Position>(pawn);
  if (pos == nullptr) return false;
  const Position from = *pos;
  const std::string& goal_area = task.area.empty() ? from.area : task.area;
  const I32Pair start_cell{from.x, from.y};
  const I32Pair goal_cell{task.x, task.y};

  if (goal_area == from.area) {
    if (start_cell == goal_cell) {
      world.ecs.remove<MovePath>(pawn);
      return true;
    }
    // Work whose cell lies apart from the pawn's is offered again and again: answer that without
    // a search, which would walk every cell the pawn can reach before it gives up.
    world::CellPath cells;
    if (!world::path_ruled_out(start_cell, goal_cell, goal_area, world.cartographer)) {
      cells = world::find_path(start_cell, goal_cell, goal_area, world.cartographer);
    }
    if (cells.empty()) {
      utils::log_line("[jobs] MoveTo failed: no path from " + cell_text(from.x, from.y) + " to " +
               cell_text(task.x, task.y) + " in '" + utils::log_safe(goal_area) + "'");
      return false;
    }
    world.ecs.insert(pawn, MovePath::from_single_area(goal_area, std::move(cells)));
    return true;
  }

  std::vector<AreaStep> legs =
      world::find_multi_area_path(from.area, start_cell, goal_area, goal_cell, world.cartographer);
  if (legs.empty()) {
    utils::log_line("[jobs] MoveTo failed: no multi-area path from '" + utils::log_safe(from.area) + "' " +
             cell_text(from.x, from.y) + " to '" + utils::log_safe(goal_area) + "' " + cell_text(task.x, task.y));
    return false;
  }
  world.ecs.insert(pawn, MovePath::from_segments(std::move(legs)));
  return true;
}

TaskTick tick(world::GameWorld& world, Entity pawn) {
  MovePath* path = world.ecs.get<MovePath>(pawn);
  const Position* pos = world.ecs.get<Position>(pawn);
  const Pawn* walker = world.ecs.get<Pawn>(pawn);
  if (path == nullptr || pos == nullptr || walker == nullptr) return TaskTick::finished;
  if (path->is_done()) return TaskTick::finished;
  if (walker->energy < 0.0) {
    world::RechargeEnergyData rest{kRestRecharge};
    world.emit(pawn, world::Event::recharge_energy, rest);
    world.mark_dirty(pawn);
    return TaskTick::running;
  }
  std::optional<std::pair<std::string, I32Pair>> step = path->current_step();
  if (!step) return TaskTick::finished;
  if (!step_still_open(world, pawn, *pos, step->first, step->second)) return TaskTick::cut_short;
  path->advance();
  const bool walked = path->is_done();

  // A step into another area records the pawn's departure from the old one's view.
  world.set_position(pawn, Position{step->second.first, step->second.second, std::move(step->first)});

  world::ConsumeEnergyData spend{kStepEnergy};
  world.emit(pawn, world::Event::consume_energy, spend);
  world.mark_dirty(pawn);
  return task_tick(walked);
}

void complete(world::GameWorld& world, Entity pawn) { world.ecs.remove<MovePath>(pawn); }

}  // namespace ormela::jobs::tasks::move_to
