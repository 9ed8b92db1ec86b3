#include "world/designation.hpp"

#include <utility>

#include "world/game_world.hpp"

namespace ormela::world {

void designate_entity(GameWorld& world, Entity entity, DesignationKind kind, std::string owner_id) {
  world.ecs.insert(entity, Designated{kind, std::move(owner_id)});
  world.mark_dirty(entity);
}

bool designation_fits(const GameWorld& world, Entity entity, DesignationKind kind) {
  const EntityType* type = world.ecs.get<EntityType>(entity);
  const EntityDef* def = type != nullptr ? world.registry.get(type->as_str()) : nullptr;
  if (def == nullptr) return false;
  switch (kind) {
    case DesignationKind::Harvest:
      return def->harvestable.has_value();
    case DesignationKind::Chop:
      return def->choppable.has_value() || !def->chop_yields.empty();
    case DesignationKind::Mine:
      return def->mineable.has_value();
    case DesignationKind::Haul:
      return def->haulable && !def->is_pawn && !world.ecs.has<Pawn>(entity);
  }
  return false;
}

void clear_designation(GameWorld& world, Entity entity) {
  if (world.ecs.remove<Designated>(entity)) world.mark_dirty(entity);
}

}  // namespace ormela::world
