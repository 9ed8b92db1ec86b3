#pragma once

// What the world derives from components while it runs, computed once from loaded components:
// blocked cells and movement costs, the portal ends kept clear, the portal edges of linked
// portals, teleporter labels, and every entity marked for the first broadcast. (Occupancy and the
// area and cell indexes need no rebuild: the world keeps them as each entity is re-created with its
// position.) No event, no registry lookup, no draw from the generator, no log line.

#include "world/game_world.hpp"

namespace ormela::world::persistence {

// Expects the state a load leaves: no blocked cells, costs or marks yet, and the loaded portal
// edges in place.
void rebuild_derived_state(world::GameWorld& world);

}  // namespace ormela::world::persistence
