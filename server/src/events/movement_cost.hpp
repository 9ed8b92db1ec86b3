#pragma once

// Extra movement costs follow the entities that have `MovementCost`: every footprint cell gets the
// cost when such an entity is created (keeping a larger cost already there), and its cost is worked
// out again from what else covers it when the entity is destroyed (world/footprint_marks.hpp).

#include "world/job_events.hpp"

namespace ormela::events::movement_cost {

using world::Entity;
using world::GameWorld;

void on_create(GameWorld& world, Entity entity, world::Payload& payload);
void on_destroy(GameWorld& world, Entity entity, world::Payload& payload);

// Adds "MovementCost" to `on_create` and to `on_destroy`.
void register_handlers(world::Events& events);

}  // namespace ormela::events::movement_cost
