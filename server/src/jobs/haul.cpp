/*
 * Carries a designated item to a stockpile cell: walk to it, pick it up, walk to a cell that takes
 * it, put it down. Each step sets the state before its task starts, so the state names what
 * happens once that task is over; during the walk to the drop cell it is already kArrive.
 * `on_start_failed` and `aim_cut_walk` rely on this to tell that walk from the one to the item.
 */
#include "jobs/haul.hpp"

#include <string>
#include <utility>

#include "jobs/drop_spot.hpp"
#include "jobs/target_search.hpp"
#include "jobs/walk_aim.hpp"
#include "utils/log.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::haul {
namespace {

std::string cell_text(std::int32_t x, std::int32_t y) {
  return "(" + std::to_string(x) + "," + std::to_string(y) + ")";
}

world::JobAction put_down(world::GameWorld& world, Entity pawn) {
  return world::job_action::Start{world::task::Drop{skill_scaled_work_ticks(world, pawn, kCarryWork, kSkill)}};
}

world::JobAction walk_to_item(world::GameWorld& world, Entity pawn, world::Job& job) {
  const std::optional<world::NearestTarget> found =
      find_nearest_designated(world, pawn, job.exclude, DesignationKind::Haul);
  if (!found) return world::job_action::Finished{};
  // The later steps read the item from here and do not search again; `aim_cut_walk` passes the
  // same job on when the walk to the item is cut short.
  job.data = world::job_data::TargetEntity{found->entity};
  job.state = kPickUp;
  const I32Pair approach = approach_tile(world, pawn, item_footprint(*found));
  utils::log_line("[jobs] Haul: found designated item at " + cell_text(found->x, found->y) + " -> move to " +
                  cell_text(approach.first, approach.second));
  return world::job_action::Start{world::task::MoveTo{approach.first, approach.second, found->area}};
}

world::JobAction pick_up(world::GameWorld& world, Entity pawn, world::Job& job) {
  const auto* data = std::get_if<world::job_data::TargetEntity>(&job.data);
  if (data == nullptr) return world::job_action::Finished{};
  job.state = kFindDropCell;
  // No unit limit is given, unlike in the Eat job, which asks for one unit.
  return world::job_action::Start{
      world::task::PickUp{data->entity, skill_scaled_work_ticks(world, pawn, kCarryWork, kSkill), std::nullopt}};
}

// Runs after the pick-up, so the search starts where the pawn now stands and judges cells by what
// it carries at that moment.
world::JobAction walk_to_drop_cell(world::GameWorld& world, Entity pawn, world::Job& job) {
  job.state = kArrive;
  const std::optional<std::string> area = world.get_area_for_entity(pawn);
  if (!area) return put_down(world, pawn);
  std::optional<DropCell> cell = find_zone_drop_spot(world, pawn, *area);
  if (!cell) return put_down(world, pawn);
  return world::job_action::Start{world::task::MoveTo{cell->x, cell->y, std::move(cell->area)}};
}

world::JobAction arrive(world::GameWorld& world, Entity pawn, world::Job& job) {
  const Position* at = world.ecs.get<Position>(pawn);
  // The cell is judged again on arrival because it may have changed during the walk. With 5 units
  // carried and a maximum of 10, a stack that has meanwhile grown to 7 would reach 12 and is
  // refused.
  if (at == nullptr || tile_accepts_pawn_drop(world, pawn, at->area, at->x, at->y)) {
    job.state = kDone;
    return put_down(world, pawn);
  }
  const Position here = *at;
  std::optional<DropCell> cell = find_zone_drop_spot(world, pawn, here.area);
  if (!cell) {
    job.state = kDone;
    return put_down(world, pawn);
  }
  utils::log_line("[jobs] Haul: planned drop tile " + cell_text(here.x, here.y) + " in '" + utils::log_safe(here.area) +
                  "' no longer valid, re-routing to " + cell_text(cell->x, cell->y) + " in '" +
                  utils::log_safe(cell->area) + "'");
  // The state stays kArrive, so the new cell is judged in the same way when the pawn gets there.
  return world::job_action::Start{world::task::MoveTo{cell->x, cell->y, std::move(cell->area)}};
}

}  // namespace

world::JobAction fsm(world::GameWorld& world, Entity pawn, world::Job& job) {
  switch (job.state) {
    case kFindItem:
      return walk_to_item(world, pawn, job);
    case kPickUp:
      return pick_up(world, pawn, job);
    case kFindDropCell:
      return walk_to_drop_cell(world, pawn, job);
    case kArrive:
      return arrive(world, pawn, job);
    default:
      return world::job_action::Finished{};
  }
}

std::optional<world::JobAction> on_start_failed(world::GameWorld& world, Entity pawn, world::Job& job,
                                                const world::Task& task) {
  // In kArrive a walk can only be the one to a drop cell, so the pawn puts its load down where it
  // stands instead of trying another cell. Other failures are left to the caller by answering
  // none.
  if (job.state != kArrive || !std::holds_alternative<world::task::MoveTo>(task)) return std::nullopt;
  job.state = kDone;
  return put_down(world, pawn);
}

std::optional<world::task::MoveTo> aim_cut_walk(world::GameWorld& world, Entity pawn, const world::Job& job,
                                                const world::task::MoveTo& cut) {
  // Before kArrive the walk was to the item, so it is aimed beside the job's target again. In
  // kArrive the drop cell is searched afresh from the pawn's present position, and none is
  // answered when no cell takes the load.
  if (job.state != kArrive) return walk_beside_job_target(world, pawn, job, cut);
  const std::optional<std::string> area = world.get_area_for_entity(pawn);
  if (!area) return std::nullopt;
  std::optional<DropCell> cell = find_zone_drop_spot(world, pawn, *area);
  if (!cell) return std::nullopt;
  return world::task::MoveTo{cell->x, cell->y, std::move(cell->area)};
}

}  // namespace ormela::jobs::haul
