#pragma once

// Skills: a pawn's experience per skill shortens its work, and finished work adds experience.

#include <cstdint>
#include <optional>
#include <string_view>

#include "world/job_events.hpp"

namespace ormela::events::skills {

using world::Entity;
using world::GameWorld;

// Experience per level, the work-time cut per level, the floor of the factor, and the experience
// one finished task adds.
inline constexpr std::uint32_t kXpPerLevel = 100;
inline constexpr double kModifierStepPerLevel = 0.03;
inline constexpr double kModifierFloor = 0.55;
inline constexpr std::uint32_t kXpPerTask = 15;

// The skill a finished task trains: carrying tasks train "Haul" only when they took work ticks;
// walks, waits, meals, sleep and rest train none.
std::optional<std::string_view> skill_key_for_task(const world::Task& task);
// The level of an experience: whole hundreds.
std::uint32_t skill_level(std::uint32_t xp);
// The work-time factor of an experience: 1.0 less 0.03 per level, never below 0.55.
double modifier_for_skill_xp(std::uint32_t xp);

// The payload's modifier becomes the pawn's factor for the skill asked (a pawn without `Skills`
// keeps the 1.0 it was asked with).
void on_get_skill_work_modifier(GameWorld& world, Entity entity, world::Payload& payload);
// The finished task's skill gains kXpPerTask experience (saturating), and the pawn is marked changed.
void on_work_task_completed(GameWorld& world, Entity entity, world::Payload& payload);

// Adds "Skills" to `get_skill_work_modifier` and `work_task_completed`.
void register_handlers(world::Events& events);

}  // namespace ormela::events::skills
