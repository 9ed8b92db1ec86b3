#pragma once

// A destroyed teleporter leaves no trace in the portal network: its portal edge is removed, a
// linked partner becomes a free player portal again, and every pending offer naming it is
// withdrawn.

#include <string_view>

#include "world/job_events.hpp"

namespace ormela::events::teleporter {

using world::Entity;
using world::GameWorld;

// The label a partner shows once its link is gone.
inline constexpr std::string_view kFreePortalLabel = "Player Portal";

void on_destroy(GameWorld& world, Entity entity, world::Payload& payload);

// Adds "Teleporter" to `on_destroy`.
void register_handlers(world::Events& events);

}  // namespace ormela::events::teleporter
