#pragma once

// The Eat job: find food, walk to it, pick one unit up and eat. Also the eating cooldown that an
// Eat job leaves when it ends before its eating step, and the countdown that lifts it.

#include <cstdint>

#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::eat {

using world::Entity;

// The step in which the pawn eats; an Eat job that ends in any other step leaves the cooldown.
inline constexpr std::uint32_t kEatingState = 3;
// Ticks the hunger offer stays withheld after an Eat job that did not eat.
inline constexpr std::uint32_t kNeedCooldownTicks = 500;
// Hunger at or above this asks for food (the hunger offer), and a meal brings hunger down to it,
// where it stops being urgent.
inline constexpr double kHungerThreshold = 50.0;

// One planning step of an Eat job: find the nearest food the pawn may know of and walk onto its
// cell; pick one unit up; eat the food the pawn then carries (else the food found), as many units
// as bring its hunger down to the hunger threshold, at least one; done. Logs "[jobs] Eat: no food
// found" or "[jobs] Eat: found food at ({x},{y})" in the first step.
world::JobAction fsm(world::GameWorld& world, Entity pawn, world::Job& job);

// The units of food of this nutrition that bring `hunger` down to the hunger threshold: at least 1
// (also for food that does not feed, and for values that are not numbers), at most the largest u32.
std::uint32_t eat_units_to_non_urgent(double hunger, double nutrition);

// An Eat job ended without being blocked: unless it ended in its eating step, the pawn gets a fresh
// cooldown of kNeedCooldownTicks (replacing one it has).
void on_abandoned(world::GameWorld& world, Entity pawn, const world::Job& job);

// Counts every pawn's cooldown down by one, removing it when it runs out (from 1, or a 0 that a
// loaded world may hold). Changes nothing that clients see.
void tick_need_cooldowns(world::GameWorld& world);

}  // namespace ormela::jobs::eat
