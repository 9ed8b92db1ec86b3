#include "jobs/harvest.hpp"

#include "jobs/gather.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::harvest {
namespace {

std::optional<std::uint32_t> work_required(const world::GameWorld& world, Entity target) {
  const Harvestable* harvestable = world.ecs.get<Harvestable>(target);
  if (harvestable == nullptr) return std::nullopt;
  return harvestable->work_required;
}

Task work_task(Entity target, std::uint32_t ticks) { return task::Harvest{target, ticks}; }

constexpr gather::GatherKind kHarvest{"Harvest", DesignationKind::Harvest, kDefaultWork, work_required, work_task};

}  // namespace

JobAction fsm(world::GameWorld& world, Entity pawn, Job& job) { return gather::plan(world, pawn, job, kHarvest); }

}  // namespace ormela::jobs::harvest
