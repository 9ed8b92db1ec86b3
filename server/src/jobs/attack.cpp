/*
 * Plans an attack step by step: the first step asks the world for a target and stores it in the
 * job, and later ones read it back and either strike or walk one cell closer. Range is tested
 * afresh at each step, and the state set before a task is returned tells the next step what to do.
 */
#include "jobs/attack.hpp"

#include "world/job_events.hpp"
#include "jobs/target_search.hpp"
#include "world/game_world.hpp"
#include "world/queries.hpp"

namespace ormela::jobs::attack {
namespace {

constexpr std::uint32_t kFindTarget = 0;
constexpr std::uint32_t kCloseIn = 1;
// No case in fsm handles this state, so the step after the strike takes the default and ends the
// job.
constexpr std::uint32_t kStruck = 2;

// Strikes the target when the pawn stands next to it, else takes one step toward the cell from
// which it could strike; a target that has left the world ends the job.
world::JobAction strike_or_step(world::GameWorld& world, Entity pawn, world::Job& job, Entity target) {
  if (!world.ecs.contains(target)) return world::job_action::Finished{};
  if (world::is_melee_adjacent(world, pawn, target)) {
    job.state = kStruck;
    return world::job_action::Start{
        world::task::Melee{target, skill_scaled_work_ticks(world, pawn, kMeleeBaseTicks, kMeleeSkill)}};
  }
  Footprint footprint = footprint_of(world, target);
  const I32Pair goal = approach_tile(world, pawn, footprint);
  job.state = kCloseIn;
  return world::job_action::Start{world::task::MoveToward{goal.first, goal.second, std::move(footprint.area)}};
}

}  // namespace

world::JobAction fsm(world::GameWorld& world, Entity pawn, world::Job& job) {
  switch (job.state) {
    case kFindTarget: {
      world::FindAttackableResult asked;
      asked.excluded = job.exclude;
      // The answer comes back in asked itself, with the job's excluded entities passed along.
      world.emit(pawn, world::Event::get_nearest_attackable_pawn, asked);
      if (!asked.target) return world::job_action::Finished{};
      const Entity target = asked.target->entity;
      // Stored so that later steps keep to this target instead of searching for the nearest one
      // again.
      job.data = world::job_data::TargetEntity{target};
      return strike_or_step(world, pawn, job, target);
    }
    case kCloseIn: {
      const auto* data = std::get_if<world::job_data::TargetEntity>(&job.data);
      if (data == nullptr) return world::job_action::Finished{};
      return strike_or_step(world, pawn, job, data->entity);
    }
    default:
      return world::job_action::Finished{};
  }
}

}  // namespace ormela::jobs::attack
