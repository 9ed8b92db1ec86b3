/*
 * Gives event kinds their display text and appends handlers to the table, both through
 * index(event).
 */
#include "world/events.hpp"

#include <utility>

namespace ormela::world {

std::string_view as_str(Event event) {
  // Entries must follow the enumerators' order: damage is 10, so it reads the eleventh name.
  static constexpr std::array<std::string_view, kEventKindCount> kNames = {
      "on_create",           "on_destroy",        "needs_tick",      "get_job_offers",
      "gather_sense_caps",   "get_skill_work_modifier", "get_nearest_attackable_pawn",
      "work_task_completed", "active_task_started",     "active_task_ended",
      "damage",              "death",             "consume_energy",  "recharge_energy",
      "validate_interior_layout"};
  return kNames[index(event)];
}

void Events::on(Event event, std::string label, Handler handler) {
  // Appending keeps registration order, and repeated registrations are kept as separate entries.
  handlers[index(event)].push_back(HandlerEntry{std::move(label), handler});
}

}  // namespace ormela::world
