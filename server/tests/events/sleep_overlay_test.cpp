/*
 * Follows the Sleeping component through the start and end of a task by calling the two handlers
 * directly, in that order, on the same entity. A pawn sleeps just while a SleepAt task runs; other
 * tasks and entities without Pawn are left alone.
 */
#include "events/sleep_overlay.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "world/game_world.hpp"

namespace ormela::events {
namespace sleep_overlay_test {

using world::ActiveTaskEndedData;
using world::ActiveTaskStartedData;
using world::Entity;
using world::Events;
using world::GameWorld;
using world::Payload;

TEST(SleepOverlayTest, SleepingLastsExactlyWhileASleepTaskRuns) {
  struct Case {
    const char* name;
    bool pawn;
    world::Task task;
    bool sleeping_after_start;
    bool marked_after_end;
  };
  const Entity bed{9, 0};
  // A SleepAt with a default Entity is sleep on the ground and counts just like sleep in a bed.
  // Relax names the same bed but is no sleep.
  const std::vector<Case> cases = {
      {"sleep in a bed", true, world::task::SleepAt{bed, 500}, true, true},
      {"sleep on the ground", true, world::task::SleepAt{Entity{}, 500}, true, true},
      {"relax", true, world::task::Relax{bed, 200}, false, false},
      {"not a pawn", false, world::task::SleepAt{bed, 500}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameWorld world(registry::Registry{}, Events{});
    const Entity e = c.pawn ? world.store_entity(Pawn{}) : world.store_entity(Owner{"x"});
    ActiveTaskStartedData started{c.task};
    Payload start_payload(started);
    sleep_overlay::on_active_task_started(world, e, start_payload);
    EXPECT_EQ(world.ecs.has<Sleeping>(e), c.sleeping_after_start);
    EXPECT_EQ(world.dirty.contains(e), c.sleeping_after_start);

    // Clears the mark set by the start, so that the check below sees just what the end handler
    // marked.
    world.dirty.clear();
    ActiveTaskEndedData ended{c.task};
    Payload end_payload(ended);
    sleep_overlay::on_active_task_ended(world, e, end_payload);
    EXPECT_FALSE(world.ecs.has<Sleeping>(e));
    EXPECT_EQ(world.dirty.contains(e), c.marked_after_end);
  }
}

TEST(SleepOverlayTest, AnEndingSleepMarksThePawnEvenWhenItWasNotSleepingAndOtherPayloadsDoNothing) {
  GameWorld world(registry::Registry{}, Events{});
  const Entity e = world.store_entity(Pawn{});
  ActiveTaskEndedData ended{world::task::SleepAt{e, 500}};
  Payload end_payload(ended);
  // The start handler is given an ended payload. Its task is a SleepAt, yet the payload type
  // decides, so no sleep begins.
  sleep_overlay::on_active_task_started(world, e, end_payload);
  EXPECT_FALSE(world.ecs.has<Sleeping>(e));
  // There is no Sleeping to remove here, but the pawn is marked all the same: the mark depends on
  // the task that ended, not on a component having been removed.
  sleep_overlay::on_active_task_ended(world, e, end_payload);
  EXPECT_TRUE(world.dirty.contains(e));
}

}  // namespace sleep_overlay_test
}  // namespace ormela::events
