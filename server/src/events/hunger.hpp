#pragma once

// Hunger: a pawn gets hungrier every tick and starves when its hunger reaches its maximum.

#include "events/mod.hpp"

namespace ormela::events::hunger {

// Hunger added per tick (a maximum of 100 is reached from 0 in 5000 ticks).
inline constexpr double kHungerPerTick = 0.02;

// `needs_tick`: raises `Hunger.current` by kHungerPerTick, capped at `max`, marking the pawn changed.
// A pawn whose hunger is at its maximum (reached now or already before) starves: `death` is raised
// for it at once, on every tick it stays there. A hunger that is not a number changes nothing.
void on_needs_tick(GameWorld& world, Entity entity, Payload& payload);

// Adds "Hunger" to `needs_tick`.
void register_handlers(Events& events);

}  // namespace ormela::events::hunger
