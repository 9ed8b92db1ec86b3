#pragma once

// Designations: the order, with its owner, to harvest, haul, chop or mine an entity.

#include <string>

#include "components.hpp"
#include "world/ecs.hpp"

namespace ormela::world {

class GameWorld;

// Sets the entity's designation (replacing an earlier one) and marks it changed. An entity that no
// longer exists gets nothing but the mark.
void designate_entity(GameWorld& world, Entity entity, DesignationKind kind, std::string owner_id);

// Whether the entity's definition can take work of this kind (the rule of its row in
// world/designation_kinds.hpp). An entity without a known definition takes none.
bool designation_fits(const GameWorld& world, Entity entity, DesignationKind kind);

// Removes the entity's designation; marks it changed only when it had one.
void clear_designation(GameWorld& world, Entity entity);

}  // namespace ormela::world
