#include "systems/growth.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "world/game_world.hpp"

namespace ormela::systems {
namespace {

using world::Entity;
using world::GameWorld;

// A growth fraction turned into a stage: NaN and negative values give 0, values past the 32-bit
// range the largest stage number.
std::uint32_t saturating_stage(double value) {
  if (!(value > 0.0)) return 0;
  constexpr double kLargest = static_cast<double>(std::numeric_limits<std::uint32_t>::max());
  if (value >= kLargest) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value);
}

const EntityDef* definition_of(const GameWorld& world, Entity entity) {
  const EntityType* type = world.ecs.get<EntityType>(entity);
  return type != nullptr ? world.registry.get(type->as_str()) : nullptr;
}

// Grows one plant by a step; answers whether its stage changed.
bool grow(GameWorld& world, Entity plant) {
  Growable* growable = world.ecs.get<Growable>(plant);
  if (growable == nullptr) return false;
  growable->current = std::min(growable->current + kGrowthPerRun, growable->max);
  const std::uint32_t raw = saturating_stage(std::floor(growable->current / growable->max * growable->stages));
  const std::uint32_t last = growable->stages == 0 ? 0 : growable->stages - 1;
  const std::uint32_t old_stage = growable->stage;
  growable->stage = std::min(raw, last);
  const bool changed = growable->stage != old_stage;
  if (changed || growable->current >= growable->max) world.mark_dirty(plant);
  return changed;
}

// The sprite of the plant's current stage, when its sprite list has one.
void show_stage(GameWorld& world, Entity plant) {
  const GrowthSprites* sprites = world.ecs.get<GrowthSprites>(plant);
  if (sprites == nullptr) return;
  const Growable* growable = world.ecs.get<Growable>(plant);
  const std::uint32_t stage = growable != nullptr ? growable->stage : 0;
  Render* render = world.ecs.get<Render>(plant);
  if (stage >= sprites->stages.size() || render == nullptr) return;
  render->sprite_x = sprites->stages[stage].first;
  render->sprite_y = sprites->stages[stage].second;
}

}  // namespace

void growth_system(GameWorld& world) {
  std::vector<Entity> growing;
  world.ecs.each<Growable>([&growing](Entity e, const Growable& g) {
    if (g.current < g.max) growing.push_back(e);
  });
  for (const Entity plant : growing) {
    if (grow(world, plant)) show_stage(world, plant);
  }
  sync_harvestable_for_growables(world);
  sync_choppable_for_growables(world);
}

void sync_harvestable_for_growables(GameWorld& world) {
  std::vector<Entity> to_remove;
  std::vector<std::pair<Entity, std::uint32_t>> to_add;
  world.ecs.each<Growable>([&](Entity e, const Growable& g) {
    const std::optional<std::uint32_t> work = harvest_work_ticks(world, e);
    const bool has = world.ecs.has<Harvestable>(e);
    const bool ripe = !(g.current < g.max);
    if (has && (!work || !ripe)) to_remove.push_back(e);
    if (!has && work && ripe) to_add.emplace_back(e, *work);
  });
  for (const Entity e : to_remove) {
    world.ecs.remove<Harvestable>(e);
    world.mark_dirty(e);
  }
  for (const auto& [e, work] : to_add) {
    world.ecs.insert(e, Harvestable{true, work});
    world.mark_dirty(e);
  }
}

void sync_choppable_for_growables(GameWorld& world) {
  std::vector<Entity> to_remove;
  std::vector<std::pair<Entity, std::uint32_t>> to_add;
  world.ecs.each<Growable>([&](Entity e, const Growable& g) {
    const std::optional<std::uint32_t> work = growable_chop_work(world, e, g);
    const bool has = world.ecs.has<Choppable>(e);
    if (has && !work) to_remove.push_back(e);
    if (!has && work) to_add.emplace_back(e, *work);
  });
  for (const Entity e : to_remove) {
    world.ecs.remove<Choppable>(e);
    world.mark_dirty(e);
  }
  for (const auto& [e, work] : to_add) {
    world.ecs.insert(e, Choppable{work});
    world.mark_dirty(e);
  }
}

void sync_choppable(GameWorld& world, Entity plant) {
  const Growable* growable = world.ecs.get<Growable>(plant);
  if (growable == nullptr) return;
  const std::optional<std::uint32_t> work = growable_chop_work(world, plant, *growable);
  const bool has = world.ecs.has<Choppable>(plant);
  if (has && !work) {
    world.ecs.remove<Choppable>(plant);
    world.mark_dirty(plant);
  } else if (!has && work) {
    world.ecs.insert(plant, Choppable{*work});
    world.mark_dirty(plant);
  }
}

std::optional<std::uint32_t> harvest_work_ticks(const GameWorld& world, Entity entity) {
  const EntityDef* def = definition_of(world, entity);
  if (def == nullptr || !def->harvestable) return std::nullopt;
  return def->harvestable->work_required;
}

std::optional<std::uint32_t> chop_work_ticks(const GameWorld& world, Entity entity) {
  const EntityDef* def = definition_of(world, entity);
  if (def == nullptr || !def->choppable) return std::nullopt;
  return def->choppable->work_required;
}

std::optional<std::uint32_t> growable_chop_work(const GameWorld& world, Entity entity, const Growable& growable) {
  const EntityDef* def = definition_of(world, entity);
  if (def == nullptr || !def->choppable) return std::nullopt;
  if (growable.current >= growable.max) return def->choppable->work_required;
  if (def->growable && def->growable->post_harvest_stage == growable.stage) return def->choppable->work_required;
  return std::nullopt;
}

}  // namespace ormela::systems
