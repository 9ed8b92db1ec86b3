/*
 * Sets, checks and clears the work order on an entity, marking the entity changed when an order is
 * set or taken away.
 */
#include "world/designation.hpp"

#include <utility>

#include "world/designation_kinds.hpp"
#include "world/game_world.hpp"

namespace ormela::world {

void designate_entity(GameWorld& world, Entity entity, DesignationKind kind, std::string owner_id) {
  world.ecs.insert(entity, Designated{kind, std::move(owner_id)});
  world.mark_dirty(entity);
}

bool designation_fits(const GameWorld& world, Entity entity, DesignationKind kind) {
  const EntityType* type = world.ecs.get<EntityType>(entity);
  // An entity without a type and one whose type is not registered both end with a null def, which
  // fits no kind.
  const registry::EntityDef* def = type != nullptr ? world.registry.get(type->as_str()) : nullptr;
  if (def == nullptr) return false;
  return designation_kind(kind).fits(*def, world.ecs.has<Pawn>(entity));
}

void clear_designation(GameWorld& world, Entity entity) {
  if (world.ecs.remove<Designated>(entity)) world.mark_dirty(entity);
}

}  // namespace ormela::world
