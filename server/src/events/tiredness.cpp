/*
 * Raises a pawn's Tiredness by a small fixed step on each needs tick.
 */
#include "events/tiredness.hpp"

#include <algorithm>

#include "world/game_world.hpp"

namespace ormela::events::tiredness {

void on_needs_tick(GameWorld& world, Entity entity, Payload&) {
  Tiredness* tiredness = world.ecs.get<Tiredness>(entity);
  if (tiredness == nullptr || !(tiredness->current < tiredness->max)) return;
  // The last step may be shorter: from 99.99 with a maximum of 100, the sum 100.005 is cut to 100.
  tiredness->current = std::min(tiredness->current + kTirednessPerTick, tiredness->max);
  world.mark_dirty(entity);
}

void register_handlers(Events& events) { events.on(Event::needs_tick, "Tiredness", on_needs_tick); }

}  // namespace ormela::events::tiredness
