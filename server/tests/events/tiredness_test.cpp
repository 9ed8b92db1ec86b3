/*
 * Checks that one needs_tick event raises a pawn's tiredness by 0.015, stops at the maximum and
 * marks the pawn dirty only if the value moved.
 */
#include "events/tiredness.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "world/game_world.hpp"

namespace ormela::events {
namespace {

TEST(TirednessTest, TirednessRisesUpToItsMaximumAndIsMarkedOnlyWhenItChanges) {
  struct Case {
    const char* name;
    double current;
    double after;
    bool marked;
  };
  // In the second row 99.99 + 0.015 would be 100.005, so the result is cut to 100.0 and still
  // counts as a change.
  const std::vector<Case> cases = {
      {"rises", 10.0, 10.015, true},
      {"capped at the maximum", 99.99, 100.0, true},
      {"at the maximum", 100.0, 100.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Events table;
    tiredness::register_handlers(table);
    GameWorld world(Registry{}, std::move(table));
    const Entity pawn = world.ecs.spawn(Pawn{}, Tiredness{c.current, 100.0});
    NoData none;
    world.emit(pawn, Event::needs_tick, none);
    EXPECT_DOUBLE_EQ(world.ecs.get<Tiredness>(pawn)->current, c.after);
    EXPECT_EQ(world.dirty.contains(pawn), c.marked);
  }
}

}  // namespace
}  // namespace ormela::events
