#pragma once

// What a blow does to the pawn it lands on: an interrupting blow cancels the pawn's job unless the
// pawn is following an order, fighting or fleeing; then its vitality falls, and a pawn whose
// vitality reaches zero dies.

#include <limits>

#include "world/job_events.hpp"

namespace ormela::events::damage {

using world::Entity;
using world::GameWorld;

// A vitality at or below this is death.
inline constexpr double kDeathVitality = std::numeric_limits<double>::epsilon();

// "CombatInterrupt": with the interrupt flag set, cancels the entity's job (and running task)
// unless it is a MoveCommand, Attack or Flee job; an entity without a job only loses a running task.
void on_damage_interrupt(GameWorld& world, Entity entity, world::Payload& payload);
// "Vitality": `Vitality.current` falls by the amount, never below 0 (a negative amount raises it
// without limit); the entity is marked changed, and at or below kDeathVitality `death` is emitted.
void on_damage_vitality(GameWorld& world, Entity entity, world::Payload& payload);

// Adds "CombatInterrupt", then "Vitality", to `damage`.
void register_handlers(world::Events& events);

}  // namespace ormela::events::damage
