#pragma once

// Sight: a search asks how far a pawn sees, and its `Eyes` answer. A pawn without them sees
// nothing, and every search that needs sight finds nothing for it.

#include "world/job_events.hpp"

namespace ormela::events::eyes {

using world::Entity;
using world::GameWorld;

// The payload's sight becomes the pawn's `Eyes.radius_tiles`.
void on_gather_sense_caps(GameWorld& world, Entity entity, world::Payload& payload);

// Adds "Eyes" to `gather_sense_caps`.
void register_handlers(world::Events& events);

}  // namespace ormela::events::eyes
