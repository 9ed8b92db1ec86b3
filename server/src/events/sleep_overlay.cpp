/*
 * Keeps the Sleeping component in step with a pawn's SleepAt task: one handler inserts it at the
 * start, the other removes it at the end, and both pass over other tasks and entities without
 * Pawn. They belong together, since nothing else here clears the mark.
 */
#include "events/sleep_overlay.hpp"

#include <string>
#include <variant>

#include "world/game_world.hpp"

namespace ormela::events::sleep_overlay {
namespace {

constexpr std::string_view kLabel = "Pawn";

}  // namespace

void on_active_task_started(GameWorld& world, Entity entity, world::Payload& payload) {
  const auto* started = payload.get_if<world::ActiveTaskStartedData>();
  if (started == nullptr || !world.ecs.has<Pawn>(entity)) return;
  if (!std::holds_alternative<world::task::SleepAt>(started->task)) return;
  world.ecs.insert(entity, Sleeping{});
  world.mark_dirty(entity);
}

void on_active_task_ended(GameWorld& world, Entity entity, world::Payload& payload) {
  const auto* ended = payload.get_if<world::ActiveTaskEndedData>();
  if (ended == nullptr || !world.ecs.has<Pawn>(entity)) return;
  // The task that ended is examined, so the end of a different task leaves the mark alone.
  if (!std::holds_alternative<world::task::SleepAt>(ended->task)) return;
  world.ecs.remove<Sleeping>(entity);
  world.mark_dirty(entity);
}

void register_handlers(world::Events& events) {
  events.on(world::Event::active_task_started, std::string(kLabel), on_active_task_started);
  events.on(world::Event::active_task_ended, std::string(kLabel), on_active_task_ended);
}

}  // namespace ormela::events::sleep_overlay
