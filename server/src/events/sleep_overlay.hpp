#pragma once

// The `Sleeping` mark clients see: present exactly while a pawn's SleepAt task runs, from its start
// to its end, whether it finished or was cut short.

#include "world/job_events.hpp"

namespace ormela::events::sleep_overlay {

using world::Entity;
using world::GameWorld;

// A starting SleepAt marks the pawn `Sleeping`.
void on_active_task_started(GameWorld& world, Entity entity, world::Payload& payload);
// An ending SleepAt removes the mark (the pawn is marked changed either way).
void on_active_task_ended(GameWorld& world, Entity entity, world::Payload& payload);

// Adds "Pawn" to `active_task_started` and `active_task_ended`.
void register_handlers(world::Events& events);

}  // namespace ormela::events::sleep_overlay
