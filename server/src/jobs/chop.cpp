/*
 * Describes chopping to the shared gather planner as a set of constants and two callbacks, and
 * passes each planning step on to it.
 */
#include "jobs/chop.hpp"

#include "jobs/gather.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::chop {
namespace {

std::optional<std::uint32_t> work_required(const world::GameWorld& world, Entity target) {
  const Choppable* choppable = world.ecs.get<Choppable>(target);
  // None means the target states no amount of its own, which is different from stating 0.
  if (choppable == nullptr) return std::nullopt;
  return choppable->work_required;
}

world::Task work_task(Entity target, std::uint32_t ticks) { return world::task::Chop{target, ticks}; }

constexpr gather::GatherKind kChop{"Chop", DesignationKind::Chop, kDefaultWork, work_required, work_task};

}  // namespace

world::JobAction fsm(world::GameWorld& world, Entity pawn, world::Job& job) {
  return gather::plan(world, pawn, job, kChop);
}

}  // namespace ormela::jobs::chop
