/*
 * Moves hunger one step towards its maximum and, once it is there, raises a death from within the
 * needs tick.
 */
#include "events/hunger.hpp"

#include <algorithm>

#include "world/game_world.hpp"

namespace ormela::events::hunger {

void on_needs_tick(GameWorld& world, Entity entity, Payload&) {
  Hunger* hunger = world.ecs.get<Hunger>(entity);
  if (hunger == nullptr) return;
  bool starving = false;
  // A NaN fails this test and the one below, so it neither grows nor starves.
  if (hunger->current < hunger->max) {
    hunger->current = std::min(hunger->current + kHungerPerTick, hunger->max);
    world.mark_dirty(entity);
    starving = hunger->current >= hunger->max;
  } else if (hunger->current >= hunger->max) {
    starving = true;  // already at the maximum: nothing changes, the pawn starves again
  }
  if (!starving) return;
  // `hunger` is not used past this point, where the death handlers may change the entity.
  DeathData died;
  world.emit(entity, Event::death, died);
}

void register_handlers(Events& events) { events.on(Event::needs_tick, "Hunger", on_needs_tick); }

}  // namespace ormela::events::hunger
