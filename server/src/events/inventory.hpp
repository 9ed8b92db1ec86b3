#pragma once

// A dying pawn drops what it carries: the world's inventory spill answers `death`.

#include "world/job_events.hpp"

namespace ormela::events::inventory {

// Adds "Inventory" to `death`.
void register_handlers(world::Events& events);

}  // namespace ormela::events::inventory
