/*
 * Checks what build::complete does to targets with and without the components that a build uses.
 * It sets work_done to the target's work_required, and it logs and marks the target dirty whether
 * or not there was anything to set.
 */
#include "jobs/tasks/build.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../support/stderr_capture.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::tasks {
namespace build_test {

using world::Entity;
namespace task = world::task;

using world::GameWorld;

TEST(BuildTest, AFinishedBuildCompletesTheBlueprintsWorkAndAlwaysReports) {
  GameWorld world{registry::Registry{}, world::Events{}};
  const Entity pawn = world.create_entity(Pawn{}).first;
  Buildable twelve;
  twelve.work_required = 12.0;
  const MaterialCount stone{EntityType("Stone"), 2};
  struct Case {
    std::string name;
    Entity target;
    std::optional<double> work_done;  // afterwards, when the target has UnderConstruction
  };
  // Only the first target has both components, so only its work goes from 3.5 to 12. Without
  // Buildable there is no total to copy, and 3.5 stays.
  const std::vector<Case> cases = {
      {"a blueprint", world.ecs.spawn(twelve, UnderConstruction{3.5, {stone}}), 12.0},
      {"no Buildable: no work", world.ecs.spawn(UnderConstruction{3.5, {}}), 3.5},
      {"no site", world.ecs.spawn(twelve), std::nullopt},
  };
  for (const Case& c : cases) {
    world.dirty.clear();
    // A new capture per row, so the text must be exactly one report.
    testing_support::StderrCapture log;
    build::complete(world, pawn, task::Build{c.target, 30});
    EXPECT_EQ(log.text(), "[jobs] Build: construction complete\n") << c.name;
    EXPECT_TRUE(world.dirty.contains(c.target)) << c.name;
    const UnderConstruction* site = world.ecs.get<UnderConstruction>(c.target);
    // Asserted, because the expected value is dereferenced below when a site exists.
    ASSERT_EQ(site != nullptr, c.work_done.has_value()) << c.name;
    if (site != nullptr) {
      EXPECT_DOUBLE_EQ(site->work_done, *c.work_done) << c.name;
    }
  }
  EXPECT_EQ(world.ecs.get<UnderConstruction>(cases[0].target)->needed, std::vector<MaterialCount>{stone})
      << "materials are not work";
}

}  // namespace build_test
}  // namespace ormela::jobs::tasks
