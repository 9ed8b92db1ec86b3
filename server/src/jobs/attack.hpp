#pragma once

// The Attack job: approach the nearest attackable pawn one cell at a time (re-planning after every
// step, so a moving target is followed) and strike it once when next to it.

#include <cstdint>
#include <string_view>

#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::attack {

using world::Entity;

// Ticks of one strike before the skill modifier, and the skill that shortens it.
inline constexpr double kMeleeBaseTicks = 12.0;
inline constexpr std::string_view kMeleeSkill = "Attack";

// One planning step of an Attack job: reads and may rewrite the job's state and data, and answers
// the task to start next or the end of the job.
world::JobAction fsm(world::GameWorld& world, Entity pawn, world::Job& job);

}  // namespace ormela::jobs::attack
