/*
 * Sends one needs tick to a pawn and checks its mood and whether it was marked dirty.
 */
#include "events/leisure.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "world/game_world.hpp"

namespace ormela::events {
namespace {

TEST(MoodTest, MoodSinksDownToZeroAndIsMarkedOnlyWhenItChanges) {
  struct Case {
    const char* name;
    double current;
    double after;
    bool marked;
  };
  // One tick takes 0.01, so 50.0 becomes 49.99, and 0.005 would become -0.005 but stops at 0.0.
  // Values at or below zero are neither changed nor raised.
  const std::vector<Case> cases = {
      {"sinks", 50.0, 49.99, true},
      {"floored at zero", 0.005, 0.0, true},
      {"at zero", 0.0, 0.0, false},
      {"below zero stays", -3.0, -3.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Events table;
    leisure::register_handlers(table);
    GameWorld world(Registry{}, std::move(table));
    const Entity pawn = world.ecs.spawn(Pawn{}, Mood{c.current});
    NoData none;
    world.emit(pawn, Event::needs_tick, none);
    EXPECT_DOUBLE_EQ(world.ecs.get<Mood>(pawn)->current, c.after);
    EXPECT_EQ(world.dirty.contains(pawn), c.marked);
  }
}

}  // namespace
}  // namespace ormela::events
