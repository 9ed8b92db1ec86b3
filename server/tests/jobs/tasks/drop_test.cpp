/*
 * Checks drop::complete, which puts the last item of a pawn's inventory on the ground at or near
 * the pawn. The tests follow the item from the inventory list to a Position, through merging into
 * a stack of the same kind, and confirm that a drop which cannot happen changes nothing.
 */
#include "jobs/tasks/drop.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../support/stderr_capture.hpp"
#include "../../support/world_lists.hpp"
#include "carrying_fixture.hpp"

namespace ormela::jobs::tasks {
namespace drop_test {

using world::Entity;
namespace task = world::task;

using testing::CarryWorld;
using testing::kArea;
using testing_support::StderrCapture;

TEST(DropCompletionTest, TheLastCarriedItemGoesDownAndTheLineNamesTheCellItWentTo) {
  CarryWorld w;
  const Entity pawn = w.pawn(4, 4);
  const Entity first = w.carried(pawn, "Log", 2);
  // Carried after the log, so it is the last inventory entry and the one to be dropped.
  const Entity item = w.carried(pawn, "Berry", 5);
  w.ground(4, 4, "Stone", 1);  // the pawn's cell is taken: the item goes to the first free neighbour
  w.dirty.clear();
  StderrCapture log;

  drop::complete(w, pawn, task::Drop{});

  EXPECT_EQ(w.items(pawn), std::vector<std::string>{w.id(first)});
  const Position* at = w.ecs.get<Position>(item);
  ASSERT_NE(at, nullptr);
  EXPECT_EQ((I32Pair{at->x, at->y}), (I32Pair{4, 3}));
  EXPECT_TRUE(testing_support::listed(w.entities_in_area(kArea), item));
  EXPECT_TRUE(w.dirty.contains(pawn));
  EXPECT_TRUE(w.dirty.contains(item));
  // The line must give the cell the item reached, not the pawn's (4,4).
  EXPECT_EQ(log.text(), "[jobs] Drop: placed item at (4,3)\n");
}

TEST(DropCompletionTest, ADroppedStackFillsTheStackUnderThePawnAndTheRestGoesOn) {
  CarryWorld w;
  const Entity pawn = w.pawn(4, 4);
  const Entity below = w.ground(4, 4, "Berry", 8);
  const Entity item = w.carried(pawn, "Berry", 5);

  drop::complete(w, pawn, task::Drop{});

  // 8 + 5 is 13: the lower stack fills to 10 and the remaining 3, still the same entity, go to the
  // free neighbour (4,3).
  EXPECT_EQ(w.count(below), 10u);
  EXPECT_EQ(w.count(item), 3u);
  const Position* at = w.ecs.get<Position>(item);
  ASSERT_NE(at, nullptr);
  EXPECT_EQ((I32Pair{at->x, at->y}), (I32Pair{4, 3}));
  EXPECT_TRUE(w.items(pawn).empty());
}

TEST(DropCompletionTest, EveryEntryOfTheDroppedItemLeavesTheInventory) {
  CarryWorld w;
  const Entity pawn = w.pawn(4, 4);
  const Entity item = w.carried(pawn, "Berry", 1);
  const Entity other = w.carried(pawn, "Log", 1);
  // Written straight into the inventory to list the item twice; removing just the last entry would
  // leave an id for something on the ground.
  w.ecs.get<Inventory>(pawn)->items = {w.id(item), w.id(other), w.id(item)};

  drop::complete(w, pawn, task::Drop{});

  EXPECT_EQ(w.items(pawn), std::vector<std::string>{w.id(other)});
  EXPECT_TRUE(w.ecs.has<Position>(item));
}

TEST(DropCompletionTest, NothingHappensWithoutPositionOrWithEmptyHands) {
  struct Case {
    const char* name;
    bool position;
    bool carrying;
  };
  for (const Case c : {Case{"no position", false, true}, Case{"empty hands", true, false}}) {
    SCOPED_TRACE(c.name);
    CarryWorld w;
    const Entity pawn = w.pawn(4, 4);
    std::optional<Entity> item;
    if (c.carrying) item = w.carried(pawn, "Berry", 1);
    // Without a Position there is no cell to drop at, so the pawn keeps the item.
    if (!c.position) w.clear_position(pawn);
    w.dirty.clear();
    StderrCapture log;

    drop::complete(w, pawn, task::Drop{});

    EXPECT_EQ(w.items(pawn).size(), c.carrying ? 1u : 0u);
    if (item) {
      EXPECT_FALSE(w.ecs.has<Position>(*item));
    }
    EXPECT_TRUE(w.dirty.empty());
    EXPECT_EQ(log.text(), "");
  }
}

}  // namespace drop_test
}  // namespace ormela::jobs::tasks
