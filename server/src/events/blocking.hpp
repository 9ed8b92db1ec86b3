#pragma once

// Blocked cells follow the entities that have `Blocking`: the cells of the footprint are blocked
// when such an entity is created, and worked out again from what else covers them when it is
// destroyed (world/footprint_marks.hpp).

#include "world/job_events.hpp"

namespace ormela::events::blocking {

using world::Entity;
using world::GameWorld;

void on_create(GameWorld& world, Entity entity, world::Payload& payload);
void on_destroy(GameWorld& world, Entity entity, world::Payload& payload);

// Adds "Blocking" to `on_create` and to `on_destroy`.
void register_handlers(world::Events& events);

}  // namespace ormela::events::blocking
