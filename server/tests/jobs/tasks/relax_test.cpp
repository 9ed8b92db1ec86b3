/*
 * Runs relax::complete on a pawn and a target and checks the pawn's mood, its dirty mark and the
 * exact log line. The target supplies the quality through LeisureItem, and the pawn's Mood takes
 * the gain; a pawn without Mood gets the mark but no log line.
 */
#include "jobs/tasks/relax.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../../support/stderr_capture.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::tasks {
namespace relax_test {

using world::Entity;
namespace task = world::task;

using world::GameWorld;

TEST(RelaxTest, RelaxingRaisesMoodByTheItemsQualityUpToTheCap) {
  struct Case {
    std::string name;
    std::optional<double> quality;  // none: the target is no leisure item
    double before;
    double after;
    std::string line;
  };
  // The gain is 40 times the quality: 1.5 gives 60, so 20 becomes 80. The line reports the gain
  // before the cap, so 90 plus 80 stops at 100 but still logs +80. A negative quality is logged as
  // it is, while its gain is held at 0.
  const std::vector<Case> cases = {
      {"quality 1.5", 1.5, 20.0, 80.0, "[jobs] Relaxed at quality 1.5: mood +60\n"},
      {"capped at 100", 2.0, 90.0, 100.0, "[jobs] Relaxed at quality 2: mood +80\n"},
      {"negative quality gives nothing", -1.0, 50.0, 50.0, "[jobs] Relaxed at quality -1: mood +0\n"},
      {"no leisure item counts as quality 1", std::nullopt, 10.0, 50.0, "[jobs] Relaxed at quality 1: mood +40\n"},
      {"a fraction", 0.3125, 0.0, 12.5, "[jobs] Relaxed at quality 0.3125: mood +12.5\n"},
  };
  for (const Case& c : cases) {
    GameWorld world{registry::Registry{}, world::Events{}};
    const Entity pawn = world.create_entity(Pawn{}, Mood{c.before}).first;
    // A target without LeisureItem is still a valid entity, and it counts as quality 1, a gain of
    // 40.
    const Entity target = c.quality ? world.create_entity(LeisureItem{*c.quality}).first : world.create_entity().first;
    testing_support::StderrCapture log;
    relax::complete(world, pawn, task::Relax{target, 200});
    EXPECT_DOUBLE_EQ(world.ecs.get<Mood>(pawn)->current, c.after) << c.name;
    EXPECT_EQ(log.text(), c.line) << c.name;
    EXPECT_TRUE(world.dirty.contains(pawn)) << c.name;
  }
}

TEST(RelaxTest, APawnWithoutMoodIsOnlyMarked) {
  GameWorld world{registry::Registry{}, world::Events{}};
  const Entity pawn = world.create_entity(Pawn{}).first;
  const Entity bench = world.create_entity(LeisureItem{2.0}).first;
  testing_support::StderrCapture log;
  relax::complete(world, pawn, task::Relax{bench, 200});
  EXPECT_EQ(log.text(), "");
  EXPECT_TRUE(world.dirty.contains(pawn));
}

}  // namespace relax_test
}  // namespace ormela::jobs::tasks
