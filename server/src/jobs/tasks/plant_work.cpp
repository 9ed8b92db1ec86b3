#include "jobs/tasks/plant_work.hpp"

#include <utility>
#include <vector>

#include "world/game_world.hpp"

namespace ormela::jobs::tasks {
namespace {

using world::Entity;
using world::GameWorld;

const EntityDef* definition_of(const GameWorld& world, Entity entity) {
  const EntityType* type = world.ecs.get<EntityType>(entity);
  return type != nullptr ? world.registry.get(type->as_str()) : nullptr;
}

}  // namespace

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

}  // namespace ormela::jobs::tasks
