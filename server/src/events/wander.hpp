#pragma once

// The offer every pawn without a job receives: wandering, the job of last resort.

#include <cstdint>

#include "world/job_events.hpp"

namespace ormela::events::wander {

using world::Entity;
using world::GameWorld;

inline constexpr std::uint32_t kWanderPriority = 1;

// Always offers Wander, priority kWanderPriority, no work category, no job data.
void on_get_job_offers(GameWorld& world, Entity entity, world::Payload& payload);

// Adds "Wander" to `get_job_offers`.
void register_handlers(world::Events& events);

}  // namespace ormela::events::wander
