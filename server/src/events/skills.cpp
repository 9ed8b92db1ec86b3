#include "events/skills.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "world/game_world.hpp"

namespace ormela::events::skills {
namespace {

constexpr std::string_view kLabel = "Skills";
constexpr std::string_view kHaul = "Haul";

std::optional<std::string_view> haul_if_worked(std::uint32_t work_ticks) {
  return work_ticks != 0 ? std::optional<std::string_view>(kHaul) : std::nullopt;
}

template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace

std::optional<std::string_view> skill_key_for_task(const jobs::Task& task) {
  using Key = std::optional<std::string_view>;
  namespace t = jobs::task;
  return std::visit(Overloaded{
                        [](const t::PickUp& k) { return haul_if_worked(k.work_ticks); },
                        [](const t::Drop& k) { return haul_if_worked(k.work_ticks); },
                        [](const t::Deliver& k) { return haul_if_worked(k.work_ticks); },
                        [](const t::Harvest&) { return Key("Harvest"); },
                        [](const t::Chop&) { return Key("Chop"); },
                        [](const t::Mine&) { return Key("Mine"); },
                        [](const t::Build&) { return Key("Construction"); },
                        [](const t::Plant&) { return Key("Growing"); },
                        [](const t::CraftWork&) { return Key("Craft"); },
                        [](const t::Melee&) { return Key("Attack"); },
                        [](const auto&) { return Key(); },
                    },
                    task);
}

std::uint32_t skill_level(std::uint32_t xp) { return xp / kXpPerLevel; }

double modifier_for_skill_xp(std::uint32_t xp) {
  return std::max(1.0 - kModifierStepPerLevel * static_cast<double>(skill_level(xp)), kModifierFloor);
}

void on_get_skill_work_modifier(GameWorld& world, Entity entity, Payload& payload) {
  auto* asked = payload.get_if<GetSkillWorkModifierData>();
  if (asked == nullptr) return;
  const Skills* skills = world.ecs.get<Skills>(entity);
  if (skills == nullptr) return;
  asked->modifier = modifier_for_skill_xp(skills->xp_for(asked->skill));
}

void on_work_task_completed(GameWorld& world, Entity entity, Payload& payload) {
  const auto* completed = payload.get_if<WorkTaskCompletedData>();
  if (completed == nullptr) return;
  const std::optional<std::string_view> skill = skill_key_for_task(completed->task);
  if (!skill) return;
  Skills* skills = world.ecs.get<Skills>(entity);
  if (skills == nullptr) return;
  std::uint32_t& xp = skills->xp[WorkKindName(*skill)];
  constexpr std::uint32_t kMaxXp = std::numeric_limits<std::uint32_t>::max();
  xp = xp > kMaxXp - kXpPerTask ? kMaxXp : xp + kXpPerTask;
  world.mark_dirty(entity);
}

void register_handlers(Events& events) {
  events.on(Event::get_skill_work_modifier, std::string(kLabel), on_get_skill_work_modifier);
  events.on(Event::work_task_completed, std::string(kLabel), on_work_task_completed);
}

}  // namespace ormela::events::skills
