#pragma once

// Mood: a pawn's mood sinks every tick, down to 0.

#include "events/mod.hpp"

namespace ormela::events::leisure {

// Mood lost per tick.
inline constexpr double kMoodLossPerTick = 0.01;

// `needs_tick`: lowers `Mood.current` by kMoodLossPerTick, never below 0, marking the pawn changed;
// at 0 or below (or not a number) nothing changes and the pawn is not marked.
void on_needs_tick(GameWorld& world, Entity entity, Payload& payload);

// Adds "Mood" to `needs_tick`.
void register_handlers(Events& events);

}  // namespace ormela::events::leisure
