#include "jobs/tasks/harvest.hpp"

#include <algorithm>
#include <optional>

#include "jobs/tasks/task_common.hpp"
#include "jobs/tasks/yields.hpp"
#include "world/designation.hpp"
#include "jobs/tasks/plant_work.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::tasks::harvest {
namespace {

// The growth stage the plant's definition drops back to after a harvest, if it names one.
std::optional<std::uint32_t> post_harvest_stage(const world::GameWorld& world, Entity plant) {
  const EntityType* type = world.ecs.get<EntityType>(plant);
  if (type == nullptr) return std::nullopt;
  const registry::EntityDef* def = world.registry.get(type->as_str());
  if (def == nullptr || !def->growable) return std::nullopt;
  return def->growable->post_harvest_stage;
}

void reset_growth(Growable& growth, std::optional<std::uint32_t> post) {
  const GrowthAfterHarvest after = growth_after_harvest(growth.max, growth.stages, post);
  growth.stage = after.stage;
  growth.current = after.current;
}

// The sprite of the plant's stage; the first sprite when the list has no entry for it.
void show_stage(world::GameWorld& world, Entity plant) {
  const GrowthSprites* sprites = world.ecs.get<GrowthSprites>(plant);
  if (sprites == nullptr || sprites->stages.empty()) return;
  const Growable* growth = world.ecs.get<Growable>(plant);
  const std::uint32_t stage = growth != nullptr ? growth->stage : 0;
  const U32Pair cell = stage < sprites->stages.size() ? sprites->stages[stage] : sprites->stages.front();
  if (Render* render = world.ecs.get<Render>(plant)) {
    render->sprite_x = cell.first;
    render->sprite_y = cell.second;
  }
}

}  // namespace

GrowthAfterHarvest growth_after_harvest(double max, std::uint32_t stages, std::optional<std::uint32_t> post) {
  if (!post) return GrowthAfterHarvest{};
  const std::uint32_t counted = std::max<std::uint32_t>(stages, 1);
  const std::uint32_t stage = std::min(*post, counted - 1);
  return GrowthAfterHarvest{(static_cast<double>(stage) + 0.5) * max / static_cast<double>(counted), stage};
}

bool start(world::GameWorld& world, Entity, const world::task::Harvest& task) {
  return target_exists(world, task.target);
}

bool tick(world::GameWorld&, Entity, const world::task::Harvest& task, std::uint32_t elapsed) {
  return ran_for(elapsed, task.ticks);
}

// The plant gives its yields and starts growing again from its post-harvest stage; its `Choppable`
// is then brought in step with the stage it went back to (a plant at its post-harvest stage stays
// choppable, one sent back further does not). A target that is not harvestable (another pawn
// harvested it first, or it never was) loses its designation and nothing else.
void complete(world::GameWorld& world, Entity pawn, const world::task::Harvest& task) {
  const Entity plant = task.target;
  if (!target_exists(world, plant)) return;
  world::clear_designation(world, plant);
  // Only a plant that is still harvestable gives and grows back; anything else (a loose item, a
  // pawn, a plant another pawn harvested first) keeps what it is.
  if (world.ecs.has<Pawn>(plant) || !has_work_component(world, plant, YieldKind::Harvest)) return;
  spawn_yields(world, plant, YieldKind::Harvest, pawn);
  const std::optional<std::uint32_t> post = post_harvest_stage(world, plant);
  if (Growable* growth = world.ecs.get<Growable>(plant)) reset_growth(*growth, post);
  show_stage(world, plant);
  world.ecs.remove<Harvestable>(plant);
  jobs::tasks::sync_choppable(world, plant);
  world.mark_dirty(plant);
}

}  // namespace ormela::jobs::tasks::harvest
