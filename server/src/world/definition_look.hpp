#pragma once

// A finished site taking on what its definition looks like: the definition's sprite and render
// size, its display name, and a footprint of the render size, with the cartographer's marks moved
// from the site's footprint to the new one.

#include "registry/entity_def.hpp"
#include "world/ecs.hpp"

namespace ormela::world {

class GameWorld;

// The render's sprite cell and size and the name become the definition's; the entity gets a
// `Size` of the render size when that covers more than one cell and loses its `Size` otherwise,
// and its blocked cells and movement costs follow the new footprint.
void adopt_definition_look(GameWorld& world, Entity entity, const registry::EntityDef& def);

}  // namespace ormela::world
