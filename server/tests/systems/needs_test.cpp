/*
 * Checks how needs_system moves hunger, tiredness and mood through the needs handlers registered
 * in an event table. The table is filled first and then moved into the world, so test handlers
 * have to be added before the world is built. Those extra handlers observe or disturb a run from
 * inside it: one records a pawn's state at death, another adds a pawn midway.
 */
#include "systems/needs.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "events/needs.hpp"
#include "world/game_world.hpp"

namespace ormela::systems {
namespace needs_test {

using world::Event;
using world::Payload;
using world::Entity;
using world::GameWorld;

// The tiredness a pawn had when `death` reached it.
struct TirednessAtDeath {
  double value = 0.0;
};

void note_tiredness_at_death(GameWorld& world, Entity entity, Payload&) {
  // The value is kept as a component on the pawn itself, so the test can read it after the run,
  // and its presence proves that the death event arrived.
  if (const Tiredness* t = world.ecs.get<Tiredness>(entity)) world.ecs.insert(entity, TirednessAtDeath{t->current});
}

GameWorld needs_world() {
  world::Events table;
  events::needs::register_handlers(table);
  table.on(Event::death, "test", note_tiredness_at_death);
  return GameWorld(registry::Registry{}, std::move(table));
}

TEST(NeedsSystemTest, EveryPawnAndOnlyPawnsGetHungrierMoreTiredAndSadder) {
  GameWorld world = needs_world();
  const Entity pawn = world.store_entity(Pawn{}, Hunger{10.0, 100.0}, Tiredness{20.0, 100.0}, Mood{30.0});
  // This pawn has no Hunger, tiredness at its maximum and mood at zero, so nothing can move.
  const Entity at_bounds = world.store_entity(Pawn{}, Tiredness{100.0, 100.0}, Mood{0.0});
  const Entity no_pawn = world.ecs.spawn(Hunger{10.0, 100.0}, Tiredness{20.0, 100.0}, Mood{30.0});

  needs_system(world);

  EXPECT_DOUBLE_EQ(world.ecs.get<Hunger>(pawn)->current, 10.02);
  EXPECT_DOUBLE_EQ(world.ecs.get<Tiredness>(pawn)->current, 20.015);
  EXPECT_DOUBLE_EQ(world.ecs.get<Mood>(pawn)->current, 29.99);
  EXPECT_TRUE(world.dirty.contains(pawn));
  EXPECT_FALSE(world.dirty.contains(at_bounds)) << "needs at their bounds mark nothing";
  EXPECT_DOUBLE_EQ(world.ecs.get<Hunger>(no_pawn)->current, 10.0);
  EXPECT_FALSE(world.dirty.contains(no_pawn));
}

TEST(NeedsSystemTest, AStarvingPawnDiesBeforeItsTirednessAndMoodMove) {
  GameWorld world = needs_world();
  // One tick adds 0.02 hunger, taking 99.99 past the limit of 100.
  const Entity pawn = world.store_entity(Pawn{}, Hunger{99.99, 100.0}, Tiredness{20.0, 100.0}, Mood{30.0});

  needs_system(world);

  ASSERT_TRUE(world.ecs.has<TirednessAtDeath>(pawn));
  // A value of 20.015 here would mean tiredness had moved before death was raised.
  EXPECT_DOUBLE_EQ(world.ecs.get<TirednessAtDeath>(pawn)->value, 20.0);
  EXPECT_DOUBLE_EQ(world.ecs.get<Tiredness>(pawn)->current, 20.015) << "the dying pawn's other needs still run";
  EXPECT_DOUBLE_EQ(world.ecs.get<Mood>(pawn)->current, 29.99);
}

// A handler that brings a new pawn into the world when the first pawn gets its needs tick.
void spawn_a_pawn(GameWorld& world, Entity entity, Payload&) {
  // The index test limits this to one extra pawn; without it, a pawn that received the event would
  // add another.
  if (entity.index == 0) world.store_entity(Pawn{}, Mood{50.0});
}

TEST(NeedsSystemTest, PawnsAreListedBeforeAnyGetsTheEvent) {
  world::Events table;
  table.on(Event::needs_tick, "test", spawn_a_pawn);
  events::needs::register_handlers(table);
  GameWorld world(registry::Registry{}, std::move(table));
  const Entity first = world.store_entity(Pawn{}, Mood{50.0});
  // The handler recognises the first pawn by index 0, so the test means nothing if that assumption
  // fails.
  ASSERT_EQ(first.index, 0u);

  needs_system(world);

  std::vector<double> moods;
  // A second mood still at exactly 50.0 shows that the new pawn exists but got no needs event in
  // this run.
  world.ecs.each<Mood>([&](Entity, const Mood& m) { moods.push_back(m.current); });
  // The pawn made during the run waits for the next tick.
  EXPECT_EQ(moods, (std::vector<double>{50.0 - events::needs::kMoodLossPerTick, 50.0}));
}

}  // namespace needs_test
}  // namespace ormela::systems
