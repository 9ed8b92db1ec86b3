/*
 * Lowers mood by a fixed step per needs tick, stopping at zero; the negated comparison also turns
 * away a NaN, which a plain `<= 0.0` would let through.
 */
#include "events/leisure.hpp"

#include <algorithm>

#include "world/game_world.hpp"

namespace ormela::events::leisure {

void on_needs_tick(GameWorld& world, Entity entity, Payload&) {
  Mood* mood = world.ecs.get<Mood>(entity);
  if (mood == nullptr || !(mood->current > 0.0)) return;
  mood->current = std::max(mood->current - kMoodLossPerTick, 0.0);
  world.mark_dirty(entity);
}

void register_handlers(Events& events) { events.on(Event::needs_tick, "Mood", on_needs_tick); }

}  // namespace ormela::events::leisure
