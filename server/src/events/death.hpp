#pragma once

// Death: a dying pawn's job is cancelled, the death is logged and the entity's destruction is
// requested (it leaves the store at the end of the tick). A pawn dies once: a death of an entity
// already on its way out changes nothing.

#include "world/job_events.hpp"

namespace ormela::events::death {

using world::Entity;
using world::GameWorld;

// "Job": cancels the entity's job and running task.
void on_death_job(GameWorld& world, Entity entity, world::Payload& payload);
// "Destroy": logs "[death] {full name} has died" (an empty name without `Name`) and destroys it.
void on_death_destroy(GameWorld& world, Entity entity, world::Payload& payload);

// Adds "Job", then "Destroy", to `death`.
void register_handlers(world::Events& events);

}  // namespace ormela::events::death
