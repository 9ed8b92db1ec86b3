#pragma once

// The need behaviours that answer `needs_tick`: every tick a pawn gets hungrier and more tired and
// its mood sinks. A pawn whose hunger reaches its maximum starves. Each value is marked changed
// only when it changes; a need at its bound stays there quietly (hunger excepted: a pawn at its
// hunger maximum starves again on every tick).

#include "world/job_events.hpp"

namespace ormela::events::needs {

using world::Entity;
using world::GameWorld;

// Hunger added per tick (a maximum of 100 is reached from 0 in 5000 ticks).
inline constexpr double kHungerPerTick = 0.02;
// Tiredness added per tick (a maximum of 100 is reached from 0 in about 6667 ticks).
inline constexpr double kTirednessPerTick = 0.015;
// Mood lost per tick.
inline constexpr double kMoodLossPerTick = 0.01;

// "Hunger": raises `Hunger.current` by kHungerPerTick, capped at `max`, marking the pawn changed.
// A pawn whose hunger is at its maximum (reached now or already before) starves: `death` is raised
// for it at once, on every tick it stays there. A hunger that is not a number changes nothing.
void on_hunger_tick(GameWorld& world, Entity entity, world::Payload& payload);

// "Tiredness": raises `Tiredness.current` by kTirednessPerTick, capped at `max`, marking the pawn
// changed; at its maximum (or not a number) nothing changes and the pawn is not marked.
void on_tiredness_tick(GameWorld& world, Entity entity, world::Payload& payload);

// "Mood": lowers `Mood.current` by kMoodLossPerTick, never below 0, marking the pawn changed; at 0
// or below (or not a number) nothing changes and the pawn is not marked.
void on_mood_tick(GameWorld& world, Entity entity, world::Payload& payload);

// Adds "Hunger", "Tiredness" and "Mood" to `needs_tick`, in that order.
void register_handlers(world::Events& events);

}  // namespace ormela::events::needs
