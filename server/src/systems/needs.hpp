#pragma once

// The needs slot: every pawn gets `needs_tick` once per tick, and the need behaviours (hunger,
// tiredness, mood) answer it.

namespace ormela::world {
class GameWorld;
}

namespace ormela::systems {

// Raises `needs_tick` for every entity with `Pawn`, in store order. The pawns are listed first, so
// what the handlers create or destroy does not change who gets the event this tick.
void needs_system(world::GameWorld& world);

}  // namespace ormela::systems
