#pragma once

// A pawn's own state: the default sight of a new pawn, and the energy that walking spends and
// resting regains (no bound either way).

#include <cstdint>

#include "world/job_events.hpp"

namespace ormela::events::pawn {

using world::Entity;
using world::GameWorld;

// Sight radius, in tiles, of a new pawn that has no `Eyes`.
inline constexpr std::uint32_t kDefaultEyesRadius = 10;

// A new pawn without `Eyes` gets them with the default radius (not a change clients see).
void on_create(GameWorld& world, Entity entity, world::Payload& payload);
// `Pawn.energy` falls by the amount.
void on_consume_energy(GameWorld& world, Entity entity, world::Payload& payload);
// `Pawn.energy` rises by the amount.
void on_recharge_energy(GameWorld& world, Entity entity, world::Payload& payload);

// Adds "Pawn" to `on_create`, `consume_energy` and `recharge_energy`.
void register_handlers(world::Events& events);

}  // namespace ormela::events::pawn
