#pragma once

// The offers a pawn's needs make: eat when hungry and food is known, sleep when tired, relax when
// unhappy and a leisure item is known. They carry no work category, so preferences do not weigh
// them, and priorities above every work offer.

#include <cstdint>

#include "jobs/eat.hpp"
#include "world/job_events.hpp"

namespace ormela::events::need_offers {

using world::Entity;
using world::GameWorld;
using jobs::eat::kHungerThreshold;  // hunger at or above it asks for food; a meal eats down to it
inline constexpr double kTirednessThreshold = 60.0;  // tiredness at or above it asks for sleep
inline constexpr double kMoodThreshold = 30.0;       // mood at or below it asks for leisure
inline constexpr std::uint32_t kEatPriority = 110;
inline constexpr std::uint32_t kSleepPriority = 108;
inline constexpr std::uint32_t kLeisurePriority = 107;

// "Hunger": Eat, when the pawn has no eating cooldown, its hunger is at the threshold or above and
// it knows of food (asked without looking for the nearest: the Eat job searches for that).
void on_get_job_offers_hunger(GameWorld& world, Entity entity, world::Payload& payload);
// "Tiredness": Sleep, when the pawn's tiredness is at the threshold or above (whether a bed exists
// is the Sleep job's concern).
void on_get_job_offers_tiredness(GameWorld& world, Entity entity, world::Payload& payload);
// "Mood": Leisure, when the pawn's mood is at the threshold or below and it knows of a leisure item.
void on_get_job_offers_mood(GameWorld& world, Entity entity, world::Payload& payload);

// Adds "Hunger", "Tiredness" and "Mood" to `get_job_offers`, in that order.
void register_handlers(world::Events& events);

}  // namespace ormela::events::need_offers
