/*
 * Runs sleep_at::complete with either a bed or the pawn itself as the target and checks the
 * tiredness left, the log line and the dirty mark. Naming the pawn as its own target is how these
 * tests ask for sleep on the ground.
 */
#include "jobs/tasks/sleep_at.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../support/stderr_capture.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::tasks {
namespace sleep_at_test {

using world::Entity;
namespace task = world::task;

using world::GameWorld;

TEST(SleepAtTest, SleepLowersTirednessMoreInABedThanOnTheGround) {
  struct Case {
    std::string name;
    bool in_bed;
    double before;
    double after;
    std::string line;
  };
  // A bed takes off 400 and the ground 200, and the result is held at 0. The line reports the full
  // reduction even then: 150 in a bed drops to 0 but still logs 400.
  const std::vector<Case> cases = {
      {"bed", true, 700.0, 300.0, "[jobs] Slept: tiredness reduced by 400\n"},
      {"bed, never below 0", true, 150.0, 0.0, "[jobs] Slept: tiredness reduced by 400\n"},
      {"ground", false, 700.0, 500.0, "[jobs] Slept (ground): tiredness reduced by 200\n"},
      {"ground, never below 0", false, 150.0, 0.0, "[jobs] Slept (ground): tiredness reduced by 200\n"},
  };
  for (const Case& c : cases) {
    GameWorld world{registry::Registry{}, world::Events{}};
    const Entity pawn = world.create_entity(Pawn{}, Tiredness{c.before, 1000.0}).first;
    const Entity bed = world.create_entity(Sleepable{9.0}).first;
    testing_support::StderrCapture log;
    sleep_at::complete(world, pawn, task::SleepAt{c.in_bed ? bed : pawn, 500});
    EXPECT_DOUBLE_EQ(world.ecs.get<Tiredness>(pawn)->current, c.after) << c.name;
    EXPECT_EQ(log.text(), c.line) << c.name;
    EXPECT_TRUE(world.dirty.contains(pawn)) << c.name;
  }
}

// With no Tiredness there is nothing to lower and nothing is logged, yet the pawn is marked all
// the same.
TEST(SleepAtTest, APawnWithoutTirednessIsOnlyMarked) {
  GameWorld world{registry::Registry{}, world::Events{}};
  const Entity pawn = world.create_entity(Pawn{}).first;
  testing_support::StderrCapture log;
  sleep_at::complete(world, pawn, task::SleepAt{pawn, 500});
  EXPECT_EQ(log.text(), "");
  EXPECT_TRUE(world.dirty.contains(pawn));
}

}  // namespace sleep_at_test
}  // namespace ormela::jobs::tasks
