/*
 * Puts a work designation on an entity or takes it off, marking the entity dirty with the change.
 */
#include "orders/designation.hpp"

#include <utility>

#include "world/game_world.hpp"

namespace ormela::world {

void designate_entity(GameWorld& world, Entity entity, DesignationKind kind, std::string owner_id) {
  world.ecs.insert(entity, Designated{kind, std::move(owner_id)});
  world.mark_dirty(entity);
}

void clear_designation(GameWorld& world, Entity entity) {
  // Nothing removed means nothing to mark.
  if (world.ecs.remove<Designated>(entity)) world.mark_dirty(entity);
}

}  // namespace ormela::world
