/*
 * Mining is the shared gather planner run with one constant descriptor, kMine, which bundles the
 * designation, the default work and two callbacks.
 */
#include "jobs/mine.hpp"

#include "jobs/gather.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::mine {
namespace {

// A target without Mineable gives nullopt rather than 0, which keeps it distinct from a stated
// amount.
std::optional<std::uint32_t> work_required(const world::GameWorld& world, Entity target) {
  const Mineable* mineable = world.ecs.get<Mineable>(target);
  if (mineable == nullptr) return std::nullopt;
  return mineable->work_required;
}

world::Task work_task(Entity target, std::uint32_t ticks) { return world::task::Mine{target, ticks}; }

constexpr gather::GatherKind kMine{"Mine", DesignationKind::Mine, kDefaultWork, work_required, work_task};

}  // namespace

world::JobAction fsm(world::GameWorld& world, Entity pawn, world::Job& job) {
  return gather::plan(world, pawn, job, kMine);
}

}  // namespace ormela::jobs::mine
