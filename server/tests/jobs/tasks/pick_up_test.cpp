/*
 * Runs pick_up::complete directly on a small carrying world and checks what ends up in the pawn's
 * item list, on the ground and in the log. Each test places a pawn and a berry stack, then clears
 * the dirty set and starts the capture, so that what it reads afterwards comes from the completion
 * and not from the setup. The tests differ in the last field of the task, the limit on how much to
 * take: below the stack's count it splits the stack, absent or at least the count it moves the
 * entity itself, and 0 leaves everything as it was.
 */
#include "jobs/tasks/pick_up.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../../support/stderr_capture.hpp"
#include "../../support/world_lists.hpp"
#include "carrying_fixture.hpp"

namespace ormela::jobs::tasks {
namespace pick_up_test {

using world::Entity;
namespace task = world::task;

using testing::CarryWorld;
using testing::kArea;
using testing_support::StderrCapture;

TEST(PickUpCompletionTest, TakingPartOfAStackSplitsANewItemIntoTheHands) {
  CarryWorld w;
  const Entity pawn = w.pawn(1, 1);
  const Entity stack = w.ground(1, 1, "Berry", 10, 20);
  // Both components are put on the source with known values, so the test can see them copied to
  // the split part.
  w.ecs.insert(stack, Edible{12.0});
  w.ecs.insert(stack, Perishable{900});
  w.dirty.clear();
  StderrCapture log;

  pick_up::complete(w, pawn, task::PickUp{stack, 6, 3});

  EXPECT_EQ(w.count(stack), 7u);
  EXPECT_TRUE(w.dirty.contains(stack));
  EXPECT_TRUE(w.ecs.has<Position>(stack)) << "the rest stays on the ground";
  ASSERT_EQ(w.items(pawn).size(), 1u);
  // The pawn's list holds ids, not entities, so the new part has to be looked up before its
  // components can be read.
  const std::optional<Entity> part = w.entity_by_id(w.items(pawn).back());
  ASSERT_TRUE(part.has_value());
  EXPECT_NE(*part, stack);
  EXPECT_FALSE(w.ecs.has<Position>(*part));
  // Of the 10 berries 3 are taken and 7 stay; the 20 comes unchanged from the source stack.
  EXPECT_EQ(*w.ecs.get<ItemStack>(*part), (ItemStack{3, 20}));
  EXPECT_EQ(*w.ecs.get<EntityType>(*part), EntityType("Berry"));
  EXPECT_EQ(*w.ecs.get<Edible>(*part), Edible{12.0});
  EXPECT_EQ(*w.ecs.get<Perishable>(*part), Perishable{900});
  EXPECT_TRUE(w.ecs.has<Haulable>(*part));
  EXPECT_TRUE(w.dirty.contains(pawn));
  EXPECT_EQ(log.text(), "[jobs] PickUp partial: 3 from stack on ground\n");
}

TEST(PickUpCompletionTest, TakingTheWholeStackLiftsTheItemOffTheMap) {
  struct Case {
    std::optional<std::uint32_t> max_take;
  };
  // No limit, a limit equal to the 10 berries and one above them must all take the whole stack
  // without a split.
  for (const Case c : {Case{std::nullopt}, Case{10}, Case{25}}) {
    SCOPED_TRACE(c.max_take.value_or(0));
    CarryWorld w;
    const Entity pawn = w.pawn(1, 1);
    const Entity stack = w.ground(2, 1, "Berry", 10);
    const std::string id = w.id(stack);
    w.dirty.clear();
    StderrCapture log;

    pick_up::complete(w, pawn, task::PickUp{stack, 0, c.max_take});

    EXPECT_EQ(w.items(pawn), std::vector<std::string>{id});
    EXPECT_FALSE(w.ecs.has<Position>(stack));
    EXPECT_EQ(w.count(stack), 10u);
    EXPECT_FALSE(w.tile_occupied(kArea, 2, 1));
    EXPECT_FALSE(testing_support::listed(w.entities_in_area(kArea), stack)) << "a carried item is filed under no area";
    ASSERT_EQ(w.area_departures().size(), 1u);
    EXPECT_EQ(w.area_departures()[0].id, id);
    EXPECT_EQ(w.area_departures()[0].area, kArea);
    EXPECT_TRUE(w.dirty.contains(pawn));
    // Unlike in a split, the stack's count does not change here, so the mark falls on the pawn
    // alone.
    EXPECT_FALSE(w.dirty.contains(stack));
    EXPECT_EQ(log.text(), "[jobs] PickUp: " + id.substr(0, 8) + "\n");
  }
}

TEST(PickUpCompletionTest, TakingNothingChangesNothing) {
  CarryWorld w;
  const Entity pawn = w.pawn(1, 1);
  const Entity stack = w.ground(1, 1, "Berry", 10);
  w.dirty.clear();
  StderrCapture log;

  // A limit of 0 is not the same as no limit: it takes nothing, and even the pawn stays unmarked.
  pick_up::complete(w, pawn, task::PickUp{stack, 0, 0});

  EXPECT_TRUE(w.items(pawn).empty());
  EXPECT_EQ(w.count(stack), 10u);
  EXPECT_TRUE(w.dirty.empty());
  EXPECT_EQ(log.text(), "");
}

}  // namespace pick_up_test
}  // namespace ormela::jobs::tasks
