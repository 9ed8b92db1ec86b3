#pragma once

// Threats: which pawn a pawn may fight, and the offers a pawn makes to itself when one is near: a
// colonist flees or fights by its disposition, a hostile creature attacks whatever it finds and
// otherwise wanders.

#include <cstdint>

#include "world/job_events.hpp"

namespace ormela::events::threat {

using world::Entity;
using world::GameWorld;

inline constexpr std::uint32_t kFleePriority = 220;          // a Timid pawn near a hostile one
inline constexpr std::uint32_t kBraveAttackPriority = 218;   // a Brave pawn near a hostile one
inline constexpr std::uint32_t kHostileAttackPriority = 217;  // a hostile pawn near any vital pawn
inline constexpr std::uint32_t kHostileWanderPriority = 1;    // a hostile pawn with nobody near

// "Global": the payload's target becomes the nearest pawn the entity may fight outside the payload's
// exclusion set (a pawn with `Vitality`; one of the two must be `Hostile`), or none.
void on_get_nearest_attackable_pawn(GameWorld& world, Entity entity, world::Payload& payload);

// "CombatDisposition": a pawn with a disposition and `Vitality` that finds a pawn to fight is
// offered Flee (Timid) or Attack (Brave), and the offer is logged with the "[idle_combat]" prefix.
void on_get_job_offers_disposition(GameWorld& world, Entity entity, world::Payload& payload);
// "Hostile": a hostile pawn is always offered something: Attack when it finds a pawn to fight,
// else Wander; every offer is logged with the "[idle_combat]" prefix.
void on_get_job_offers_hostile(GameWorld& world, Entity entity, world::Payload& payload);

// Adds "Global" to `get_nearest_attackable_pawn`, then "CombatDisposition" and "Hostile" to
// `get_job_offers`.
void register_handlers(world::Events& events);

}  // namespace ormela::events::threat
