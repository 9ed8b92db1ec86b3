#include "jobs/tasks/plant_work.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "world/game_world.hpp"

namespace ormela::jobs::tasks {
namespace {

using world::Entity;
using world::GameWorld;

const registry::EntityDef* definition_of(const GameWorld& world, Entity entity) {
  const EntityType* type = world.ecs.get<EntityType>(entity);
  return type != nullptr ? world.registry.get(type->as_str()) : nullptr;
}

}  // namespace

namespace {

// The definitions of a walk over many plants: plants of one kind lie side by side in the store,
// so the last kind's definition is kept and the registry asked only when the kind changes.
class DefinitionMemo {
 public:
  const registry::EntityDef* of(const GameWorld& world, Entity entity) {
    const EntityType* type = world.ecs.get<EntityType>(entity);
    if (type == nullptr) return nullptr;
    const std::string_view name = type->as_str();
    if (!known_ || name != name_) {
      name_.assign(name);
      def_ = world.registry.get(name);
      known_ = true;
    }
    return def_;
  }

 private:
  std::string name_;
  const registry::EntityDef* def_ = nullptr;
  bool known_ = false;
};

std::optional<std::uint32_t> harvest_work_of(const registry::EntityDef* def) {
  if (def == nullptr || !def->harvestable) return std::nullopt;
  return def->harvestable->work_required;
}

std::optional<std::uint32_t> chop_work_of(const registry::EntityDef* def, const Growable& growable) {
  if (def == nullptr || !def->choppable) return std::nullopt;
  if (growable.current >= growable.max) return def->choppable->work_required;
  if (def->growable && def->growable->post_harvest_stage == growable.stage) return def->choppable->work_required;
  return std::nullopt;
}

// What one walk over the growables found to change, applied in this order: harvest work taken,
// harvest work given, chop work taken, chop work given.
struct PlantWorkChanges {
  std::vector<Entity> harvest_removed;
  std::vector<std::pair<Entity, std::uint32_t>> harvest_added;
  std::vector<Entity> chop_removed;
  std::vector<std::pair<Entity, std::uint32_t>> chop_added;
};

}  // namespace

// Neither kind of work depends on the other's component, so one walk can decide both; applying
// them in the order above is what a harvest pass followed by a chop pass does.
void sync_plant_work_for_growables(GameWorld& world) {
  PlantWorkChanges changes;
  DefinitionMemo definitions;
  world.ecs.each<Growable>([&](Entity e, const Growable& g) {
    const registry::EntityDef* def = definitions.of(world, e);
    const std::optional<std::uint32_t> harvest_work = harvest_work_of(def);
    const bool harvestable = world.ecs.has<Harvestable>(e);
    const bool ripe = !(g.current < g.max);
    if (harvestable && (!harvest_work || !ripe)) changes.harvest_removed.push_back(e);
    if (!harvestable && harvest_work && ripe) changes.harvest_added.emplace_back(e, *harvest_work);
    const std::optional<std::uint32_t> chop_work = chop_work_of(def, g);
    const bool choppable = world.ecs.has<Choppable>(e);
    if (choppable && !chop_work) changes.chop_removed.push_back(e);
    if (!choppable && chop_work) changes.chop_added.emplace_back(e, *chop_work);
  });
  for (const Entity e : changes.harvest_removed) {
    world.ecs.remove<Harvestable>(e);
    world.mark_dirty(e);
  }
  for (const auto& [e, work] : changes.harvest_added) {
    world.ecs.insert(e, Harvestable{true, work});
    world.mark_dirty(e);
  }
  for (const Entity e : changes.chop_removed) {
    world.ecs.remove<Choppable>(e);
    world.mark_dirty(e);
  }
  for (const auto& [e, work] : changes.chop_added) {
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
  return harvest_work_of(definition_of(world, entity));
}

std::optional<std::uint32_t> chop_work_ticks(const GameWorld& world, Entity entity) {
  const registry::EntityDef* def = definition_of(world, entity);
  if (def == nullptr || !def->choppable) return std::nullopt;
  return def->choppable->work_required;
}

std::optional<std::uint32_t> growable_chop_work(const GameWorld& world, Entity entity, const Growable& growable) {
  return chop_work_of(definition_of(world, entity), growable);
}

}  // namespace ormela::jobs::tasks
