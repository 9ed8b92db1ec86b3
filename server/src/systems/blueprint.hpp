#pragma once

// Finishing sites: a construction blueprint or planting site whose work is all done and whose
// materials are all in is handed to the world, which turns it into the building or plant it stands
// for. Runs every tick, after the job slot, so a site is finished in the tick its last work or
// material arrives.

#include "components.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::systems {

// Whether a site with this progress is complete: its work done reaches the work required (a value
// that is not a number never does) and no material row still asks for a unit (rows of 0 ask for
// none).
bool site_complete(double work_done, double work_required, const std::vector<MaterialCount>& needed);

// Finishes every complete blueprint, then every complete planting site. Both lists are taken in
// store order before the first site is finished.
void blueprint_system(world::GameWorld& world);

}  // namespace ormela::systems
