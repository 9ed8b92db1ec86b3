/*
 * Supplies the harvesting kind to the shared gathering planner, which does the searching, walking
 * and timing.
 */
#include "jobs/harvest.hpp"

#include "jobs/gather.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::harvest {
namespace {

// Without a Harvestable the answer is none, not 0, which makes the planner use kDefaultWork.
std::optional<std::uint32_t> work_required(const world::GameWorld& world, Entity target) {
  const Harvestable* harvestable = world.ecs.get<Harvestable>(target);
  if (harvestable == nullptr) return std::nullopt;
  return harvestable->work_required;
}

world::Task work_task(Entity target, std::uint32_t ticks) { return world::task::Harvest{target, ticks}; }

constexpr gather::GatherKind kHarvest{"Harvest", DesignationKind::Harvest, kDefaultWork, work_required, work_task};

}  // namespace

world::JobAction fsm(world::GameWorld& world, Entity pawn, world::Job& job) {
  return gather::plan(world, pawn, job, kHarvest);
}

}  // namespace ormela::jobs::harvest
