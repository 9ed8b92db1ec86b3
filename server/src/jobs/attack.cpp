#include "jobs/attack.hpp"

#include "world/job_events.hpp"
#include "jobs/target_search.hpp"
#include "world/game_world.hpp"
#include "world/queries.hpp"

namespace ormela::jobs::attack {
namespace {

constexpr std::uint32_t kFindTarget = 0;
constexpr std::uint32_t kCloseIn = 1;
constexpr std::uint32_t kStruck = 2;

// Strikes the target when the pawn stands next to it, else takes one step toward the cell from
// which it could strike; a target that has left the world ends the job.
JobAction strike_or_step(world::GameWorld& world, Entity pawn, Job& job, Entity target) {
  if (!world.ecs.contains(target)) return job_action::Finished{};
  if (world::is_melee_adjacent(world, pawn, target)) {
    job.state = kStruck;
    return job_action::Start{task::Melee{target, skill_scaled_work_ticks(world, pawn, kMeleeBaseTicks, kMeleeSkill)}};
  }
  Footprint footprint = footprint_of(world, target);
  const I32Pair goal = approach_tile(world, pawn, footprint);
  job.state = kCloseIn;
  return job_action::Start{task::MoveToward{goal.first, goal.second, std::move(footprint.area)}};
}

}  // namespace

JobAction fsm(world::GameWorld& world, Entity pawn, Job& job) {
  switch (job.state) {
    case kFindTarget: {
      events::FindAttackableResult asked;
      asked.excluded = job.exclude;
      world.emit(pawn, events::Event::get_nearest_attackable_pawn, asked);
      if (!asked.target) return job_action::Finished{};
      const Entity target = asked.target->entity;
      job.data = job_data::TargetEntity{target};
      return strike_or_step(world, pawn, job, target);
    }
    case kCloseIn: {
      const auto* data = std::get_if<job_data::TargetEntity>(&job.data);
      if (data == nullptr) return job_action::Finished{};
      return strike_or_step(world, pawn, job, data->entity);
    }
    default:
      return job_action::Finished{};
  }
}

}  // namespace ormela::jobs::attack
