/*
 * Turns finished work into experience, and experience into shorter work. A completed task's type
 * decides which skill gains in the pawn's Skills component; a request for a work modifier reads
 * the same component and turns its experience into a level and then a factor. A pawn without the
 * component gains nothing and leaves the payload as it was.
 */
#include "events/skills.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <type_traits>
#include <variant>

#include "world/game_world.hpp"

namespace ormela::events::skills {
namespace {

constexpr std::string_view kLabel = "Skills";

}  // namespace

std::optional<std::string_view> skill_key_for_task(const world::Task& task) {
  return std::visit(
      [](const auto& k) -> std::optional<std::string_view> {
        using T = std::remove_cvref_t<decltype(k)>;
        // The branch is chosen at compile time from the members of the task type, so a new type
        // joins by declaring kSkill, and work_ticks if it should count only when work was done.
        if constexpr (!requires { T::kSkill; }) {
          return std::nullopt;
        } else if constexpr (requires { k.work_ticks; }) {
          // A carrying task trains its skill only when it took work.
          return k.work_ticks != 0 ? std::optional<std::string_view>(T::kSkill) : std::nullopt;
        } else {
          return T::kSkill;
        }
      },
      task);
}

std::uint32_t skill_level(std::uint32_t xp) { return xp / kXpPerLevel; }

double modifier_for_skill_xp(std::uint32_t xp) {
  // Experience 250 is level 2 and gives 0.94. Level 15, at 1500, reaches the floor of 0.55, and
  // further levels change nothing.
  return std::max(1.0 - kModifierStepPerLevel * static_cast<double>(skill_level(xp)), kModifierFloor);
}

void on_get_skill_work_modifier(GameWorld& world, Entity entity, world::Payload& payload) {
  auto* asked = payload.get_if<world::GetSkillWorkModifierData>();
  if (asked == nullptr) return;
  const Skills* skills = world.ecs.get<Skills>(entity);
  if (skills == nullptr) return;
  asked->modifier = modifier_for_skill_xp(skills->xp_for(asked->skill));
}

void on_work_task_completed(GameWorld& world, Entity entity, world::Payload& payload) {
  const auto* completed = payload.get_if<world::WorkTaskCompletedData>();
  if (completed == nullptr) return;
  const std::optional<std::string_view> skill = skill_key_for_task(completed->task);
  if (!skill) return;
  Skills* skills = world.ecs.get<Skills>(entity);
  if (skills == nullptr) return;
  std::uint32_t& xp = skills->xp[WorkKindName(*skill)];
  constexpr std::uint32_t kMaxXp = std::numeric_limits<std::uint32_t>::max();
  // The room is tested before adding, because the unsigned sum would wrap round to a small number
  // near the limit.
  xp = xp > kMaxXp - kXpPerTask ? kMaxXp : xp + kXpPerTask;
  world.mark_dirty(entity);
}

void register_handlers(world::Events& events) {
  events.on(world::Event::get_skill_work_modifier, std::string(kLabel), on_get_skill_work_modifier);
  events.on(world::Event::work_task_completed, std::string(kLabel), on_work_task_completed);
}

}  // namespace ormela::events::skills
