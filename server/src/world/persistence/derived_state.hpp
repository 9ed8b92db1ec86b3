#pragma once

// What the world derives from components while it runs, computed once from loaded components:
// blocked cells and movement costs, the portal ends kept clear, tile occupancy, the per-area
// index, the portal edges of linked portals, teleporter labels, and every entity marked for the
// first broadcast. No event, no registry lookup, no draw from the generator, no log line.

#include "world/game_world.hpp"

namespace ormela::persistence {

// Expects the state a load leaves: no blocked cells, costs, occupancy or marks yet, and the
// loaded portal edges in place.
void rebuild_derived_state(world::GameWorld& world);

}  // namespace ormela::persistence
