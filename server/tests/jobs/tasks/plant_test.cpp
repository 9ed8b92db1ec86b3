/*
 * Runs plant::complete on three targets in one world: one with both Plantable and BeingPlanted,
 * and two that lack one of them. The work done is raised to the amount in Plantable only when both
 * are there, but the log line and the dirty mark come in every case.
 */
#include "jobs/tasks/plant.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../support/stderr_capture.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::tasks {
namespace plant_test {

using world::Entity;
namespace task = world::task;

using world::GameWorld;

TEST(PlantTest, AFinishedPlantCompletesTheSitesWorkAndAlwaysReports) {
  GameWorld world{registry::Registry{}, world::Events{}};
  const Entity pawn = world.create_entity(Pawn{}).first;
  struct Case {
    std::string name;
    Entity target;
    std::optional<double> work_done;  // afterwards, when the target has BeingPlanted
  };
  const std::vector<Case> cases = {
      {"a site", world.ecs.spawn(Plantable{{}, 7.5}, BeingPlanted{1.0, {}}), 7.5},
      {"no Plantable: no work", world.ecs.spawn(BeingPlanted{1.0, {}}), 1.0},
      {"no site", world.ecs.spawn(Plantable{{}, 7.5}), std::nullopt},
  };
  for (const Case& c : cases) {
    // The rows share the world, so marks left by the row before are dropped first.
    world.dirty.clear();
    testing_support::StderrCapture log;
    plant::complete(world, pawn, task::Plant{c.target, 30});
    EXPECT_EQ(log.text(), "[jobs] Plant: planting work complete\n") << c.name;
    EXPECT_TRUE(world.dirty.contains(c.target)) << c.name;
    const BeingPlanted* site = world.ecs.get<BeingPlanted>(c.target);
    // The completion must neither add nor remove BeingPlanted; stopping here on a mismatch also
    // keeps the read of an empty work_done below from happening.
    ASSERT_EQ(site != nullptr, c.work_done.has_value()) << c.name;
    if (site != nullptr) {
      EXPECT_DOUBLE_EQ(site->work_done, *c.work_done) << c.name;
    }
  }
}

}  // namespace plant_test
}  // namespace ormela::jobs::tasks
