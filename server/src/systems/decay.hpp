#pragma once

// Spoiling: on every tenth tick, perishable items whose spoil tick has come are taken out of every
// inventory that lists them and destroyed. Until that tick they stay usable.

#include <cstdint>

namespace ormela::world {
class GameWorld;
}

namespace ormela::systems {

// Spoiled items are looked for only on ticks that are multiples of this.
inline constexpr std::uint64_t kDecayPeriod = 10;

// On a tick that is a multiple of kDecayPeriod: every item with `Perishable` whose spoil tick is
// at or before `tick`, in store order, leaves every inventory and is destroyed. An item already on
// its way out this tick is left to that destruction. Nothing on other ticks.
void perishable_decay_system(world::GameWorld& world, std::uint64_t tick);

}  // namespace ormela::systems
