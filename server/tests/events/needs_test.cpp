/*
 * Drives the hunger, tiredness and mood handlers by emitting needs_tick into a world and checking
 * the component values, dirty marks and deaths that follow. needs_world wires the handlers under
 * test together with count_death, which listens for the death event and keeps its tally as a
 * component on the entity itself. Each table row builds its own world, so marks and tallies from
 * one row cannot leak into the next.
 */
#include "events/needs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "world/game_world.hpp"

namespace ormela::events {
namespace needs_test {

using world::DeathData;
using world::Entity;
using world::Event;
using world::Events;
using world::GameWorld;
using world::NoData;
using world::Payload;

// How often `death` reached the entity.
struct DeathsSeen {
  int count = 0;
};

// The tally is copied out, raised and inserted again, so the first death and later ones take the
// same path; insert replaces the old component. A payload other than DeathData is not counted.
void count_death(GameWorld& world, Entity entity, Payload& payload) {
  if (payload.get_if<DeathData>() == nullptr) return;
  DeathsSeen seen = world.ecs.has<DeathsSeen>(entity) ? *world.ecs.get<DeathsSeen>(entity) : DeathsSeen{};
  ++seen.count;
  world.ecs.insert(entity, seen);
}

// The handlers go into the table before it is moved into the world. The registry can stay empty
// because the tests assemble entities from components instead of spawning them by type name.
GameWorld needs_world() {
  Events table;
  needs::register_handlers(table);
  table.on(Event::death, "test", count_death);
  return GameWorld(registry::Registry{}, std::move(table));
}

// An entity that has not died carries no DeathsSeen, which reads as 0.
int deaths(const GameWorld& world, Entity e) {
  return world.ecs.has<DeathsSeen>(e) ? world.ecs.get<DeathsSeen>(e)->count : 0;
}

// One tick of the pawn's needs.
void needs_tick(GameWorld& world, Entity pawn) {
  NoData none;
  world.emit(pawn, Event::needs_tick, none);
}

TEST(NeedsTest, HungerRisesToItsMaximumAndThePawnStarvesThere) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double current;
    double max;
    double after;
    bool marked;
    int deaths;
  };
  // One tick adds 0.02, so 99.99 would become 100.01 and is capped at 100.0. At or above the
  // maximum the value is neither changed nor marked, yet the pawn still dies: 120.0 stays 120.0
  // and is not pulled down to 100.0.
  const std::vector<Case> cases = {
      {"rises", 50.0, 100.0, 50.02, true, 0},
      {"reaches the maximum", 99.99, 100.0, 100.0, true, 1},
      {"capped at the maximum", 99.995, 100.0, 100.0, true, 1},
      {"already at the maximum", 100.0, 100.0, 100.0, false, 1},
      {"above the maximum", 120.0, 100.0, 120.0, false, 1},
      {"not a number", kNaN, 100.0, kNaN, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameWorld world = needs_world();
    const Entity pawn = world.store_entity(Pawn{}, Hunger{c.current, c.max});
    needs_tick(world, pawn);
    const double after = world.ecs.get<Hunger>(pawn)->current;
    // NaN is unequal to itself, so a plain comparison would fail even on the right result.
    if (std::isnan(c.after)) {
      EXPECT_TRUE(std::isnan(after));
    } else {
      EXPECT_DOUBLE_EQ(after, c.after);
    }
    EXPECT_EQ(world.dirty.contains(pawn), c.marked);
    EXPECT_EQ(deaths(world, pawn), c.deaths);
  }
}

TEST(NeedsTest, AnEntityWithoutNeedsIsLeftAlone) {
  GameWorld world = needs_world();
  const Entity pawn = world.store_entity(Pawn{});
  needs_tick(world, pawn);
  EXPECT_TRUE(world.dirty.empty());
  EXPECT_EQ(deaths(world, pawn), 0);
}

TEST(NeedsTest, FromZeroAHungerMaximumOfOneHundredIsReachedAfterAboutFiveThousandTicks) {
  GameWorld world = needs_world();
  const Entity pawn = world.store_entity(Pawn{}, Hunger{0.0, 100.0});
  int ticks = 0;
  // At 0.02 a tick, 100.0 takes 5000 ticks; the checks below allow one tick either way for
  // rounding in the repeated additions. The bound of 6000 ends the loop if death never comes, and
  // the upper check then fails.
  while (deaths(world, pawn) == 0 && ticks < 6000) {
    needs_tick(world, pawn);
    ++ticks;
  }
  EXPECT_GE(ticks, 4999);
  EXPECT_LE(ticks, 5001);
}

TEST(NeedsTest, TirednessRisesUpToItsMaximumAndIsMarkedOnlyWhenItChanges) {
  struct Case {
    const char* name;
    double current;
    double after;
    bool marked;
  };
  // The step is 0.015: 99.99 would become 100.005 and is capped.
  const std::vector<Case> cases = {
      {"rises", 10.0, 10.015, true},
      {"capped at the maximum", 99.99, 100.0, true},
      {"at the maximum", 100.0, 100.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameWorld world = needs_world();
    const Entity pawn = world.store_entity(Pawn{}, Tiredness{c.current, 100.0});
    needs_tick(world, pawn);
    EXPECT_DOUBLE_EQ(world.ecs.get<Tiredness>(pawn)->current, c.after);
    EXPECT_EQ(world.dirty.contains(pawn), c.marked);
  }
}

TEST(NeedsTest, MoodSinksDownToZeroAndIsMarkedOnlyWhenItChanges) {
  struct Case {
    const char* name;
    double current;
    double after;
    bool marked;
  };
  // The step is 0.01 downwards: 0.005 would become -0.005 and is floored at 0.0. The floor applies
  // to the step alone, so a mood already at -3.0 is not lifted to zero.
  const std::vector<Case> cases = {
      {"sinks", 50.0, 49.99, true},
      {"floored at zero", 0.005, 0.0, true},
      {"at zero", 0.0, 0.0, false},
      {"below zero stays", -3.0, -3.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameWorld world = needs_world();
    const Entity pawn = world.store_entity(Pawn{}, Mood{c.current});
    needs_tick(world, pawn);
    EXPECT_DOUBLE_EQ(world.ecs.get<Mood>(pawn)->current, c.after);
    EXPECT_EQ(world.dirty.contains(pawn), c.marked);
  }
}

}  // namespace needs_test
}  // namespace ormela::events
