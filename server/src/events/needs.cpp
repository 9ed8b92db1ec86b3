/*
 * Advances three needs by one step per tick, each in a handler that touches its own component
 * alone, so a pawn lacking one need still has the others updated. Hunger is registered first, so a
 * death it raises is dispatched before tiredness and mood move.
 */
#include "events/needs.hpp"

#include <algorithm>

#include "world/game_world.hpp"

namespace ormela::events::needs {

void on_hunger_tick(GameWorld& world, Entity entity, world::Payload&) {
  Hunger* hunger = world.ecs.get<Hunger>(entity);
  if (hunger == nullptr) return;
  bool starving = false;
  if (hunger->current < hunger->max) {
    hunger->current = std::min(hunger->current + kHungerPerTick, hunger->max);
    world.mark_dirty(entity);
    // Thanks to the cap, the tick that reaches the maximum already starves the pawn: with a
    // maximum of 100, 99.99 becomes exactly 100, not 100.01.
    starving = hunger->current >= hunger->max;
  } else if (hunger->current >= hunger->max) {
    starving = true;  // already at the maximum: nothing changes, the pawn starves again
  }
  if (!starving) return;
  world::DeathData died;
  world.emit(entity, world::Event::death, died);
}

void on_tiredness_tick(GameWorld& world, Entity entity, world::Payload&) {
  Tiredness* tiredness = world.ecs.get<Tiredness>(entity);
  // The negated test stops both a value at its maximum and a NaN before the entity is marked.
  if (tiredness == nullptr || !(tiredness->current < tiredness->max)) return;
  tiredness->current = std::min(tiredness->current + kTirednessPerTick, tiredness->max);
  world.mark_dirty(entity);
}

void on_mood_tick(GameWorld& world, Entity entity, world::Payload&) {
  Mood* mood = world.ecs.get<Mood>(entity);
  if (mood == nullptr || !(mood->current > 0.0)) return;
  // A mood of 0.004 would drop to -0.006 and is held at 0; that last change is still marked, and
  // later ticks return early.
  mood->current = std::max(mood->current - kMoodLossPerTick, 0.0);
  world.mark_dirty(entity);
}

void register_handlers(world::Events& events) {
  events.on(world::Event::needs_tick, "Hunger", on_hunger_tick);
  events.on(world::Event::needs_tick, "Tiredness", on_tiredness_tick);
  events.on(world::Event::needs_tick, "Mood", on_mood_tick);
}

}  // namespace ormela::events::needs
