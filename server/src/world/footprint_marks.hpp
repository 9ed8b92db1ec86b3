#pragma once

// The cartographer marks an entity leaves on the cells of its footprint: a blocked mark for an
// entity with `Blocking`, an extra step cost for one with `MovementCost`. When a finished building
// or plant takes a footprint other than its site's, the marks move with it, so the live world
// agrees with what a rebuild after loading would mark.

#include "components.hpp"
#include "world/ecs.hpp"

namespace ormela::world {

class GameWorld;

// Moves the entity's marks from the footprint `before` (width, height) at its position to its
// current footprint. Nothing happens when the two are equal, when the entity has no position, or
// when it carries neither `Blocking` nor `MovementCost`. Only cells on the area's map are touched:
// cells beyond it block whatever their marks say.
void remark_footprint(GameWorld& world, Entity entity, U32Pair before);

}  // namespace ormela::world
