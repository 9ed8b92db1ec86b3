#pragma once

// The behaviours' part in the world's event handling: one call at start-up fills the empty handler
// table, module by module, in the one order that dispatch follows for the life of the process.

#include "world/job_events.hpp"

namespace ormela::events {

// Calls the register function of every behaviour module, in a fixed order. The order is part of
// the behaviour: it decides, for example, that a blow's interrupt test runs before its vitality
// loss and that a dying pawn's items are spilled before its job is cancelled.
void register_behaviors(world::Events& events);

}  // namespace ormela::events
