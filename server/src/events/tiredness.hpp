#pragma once

// Tiredness: a pawn gets more tired every tick, up to its maximum.

#include "events/mod.hpp"

namespace ormela::events::tiredness {

// Tiredness added per tick (a maximum of 100 is reached from 0 in about 6667 ticks).
inline constexpr double kTirednessPerTick = 0.015;

// `needs_tick`: raises `Tiredness.current` by kTirednessPerTick, capped at `max`, marking the pawn
// changed; at its maximum (or not a number) nothing changes and the pawn is not marked.
void on_needs_tick(GameWorld& world, Entity entity, Payload& payload);

// Adds "Tiredness" to `needs_tick`.
void register_handlers(Events& events);

}  // namespace ormela::events::tiredness
