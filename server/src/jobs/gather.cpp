/*
 * Turns a GatherKind into a job of one walk and one work task. `plan` picks the step from the
 * job's state; the first step stores the target in the job's data and the second works on that
 * same target without searching again. Everything that differs between kinds comes in through the
 * GatherKind.
 */
#include "jobs/gather.hpp"

#include <string>
#include <utility>

#include "jobs/target_search.hpp"
#include "utils/log.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::gather {
namespace {

std::string cell_text(std::int32_t x, std::int32_t y) {
  return "(" + std::to_string(x) + "," + std::to_string(y) + ")";
}

world::JobAction walk_to_target(world::GameWorld& world, Entity pawn, world::Job& job, const GatherKind& kind) {
  const std::optional<world::NearestTarget> found = find_nearest_designated(world, pawn, job.exclude, kind.designation);
  if (!found) return world::job_action::Finished{};
  job.data = world::job_data::TargetEntity{found->entity};
  job.state = kWork;
  Footprint footprint = footprint_of(world, found->entity);
  const I32Pair approach = approach_tile(world, pawn, footprint);
  // The footprint gives its cell to the log line here, and its area is moved into the task only
  // afterwards, as its last use.
  utils::log_line("[jobs] " + std::string(kind.name) + ": target at " + cell_text(footprint.x, footprint.y) +
                  " moving to " + cell_text(approach.first, approach.second));
  return world::job_action::Start{world::task::MoveTo{approach.first, approach.second, std::move(footprint.area)}};
}

world::JobAction work_on_target(world::GameWorld& world, Entity pawn, world::Job& job, const GatherKind& kind) {
  const auto* data = std::get_if<world::job_data::TargetEntity>(&job.data);
  if (data == nullptr) return world::job_action::Finished{};
  const Entity target = data->entity;
  const std::optional<std::uint32_t> work = kind.work_required(world, target);
  // A component that asks for 0 work keeps its 0; the default stands in only when the component is
  // absent.
  const double base = work ? static_cast<double>(*work) : kind.default_work;
  // Set before the task runs, so the next call ends the job: one target for each job.
  job.state = kDone;
  return world::job_action::Start{kind.work_task(target, skill_scaled_work_ticks(world, pawn, base, kind.name))};
}

}  // namespace

world::JobAction plan(world::GameWorld& world, Entity pawn, world::Job& job, const GatherKind& kind) {
  switch (job.state) {
    case kFindTarget:
      return walk_to_target(world, pawn, job, kind);
    case kWork:
      return work_on_target(world, pawn, job, kind);
    default:
      return world::job_action::Finished{};
  }
}

}  // namespace ormela::jobs::gather
