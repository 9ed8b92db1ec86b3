/*
 * Runs consume::complete on small worlds and checks what eating changes: the pawn's hunger, the
 * food stack, its EatNeedCooldown, the dirty marks and the stderr line. Each case builds a pawn
 * and a food entity, clears the dirty set so that setup leaves no marks, and then makes one call.
 * Carried food and food on the ground are tested apart, because a used-up stack leaves the world
 * differently in the two.
 */
#include "jobs/tasks/consume.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../../support/stderr_capture.hpp"
#include "../../support/world_lists.hpp"
#include "carrying_fixture.hpp"

namespace ormela::jobs::tasks {
namespace consume_test {

using world::EatNeedCooldown;
using world::Entity;
namespace task = world::task;

using testing::CarryWorld;
using testing::kArea;
using testing_support::StderrCapture;

TEST(ConsumeCompletionTest, EatingCarriedFoodLowersHungerAndUsesUpUnits) {
  struct Case {
    const char* name;
    std::uint32_t units;
    std::uint32_t stack;
    double nutrition;
    double hunger_before;
    double hunger_after;
    std::optional<std::uint32_t> left;  // none: used up
    const char* line;
  };
  // The units eaten are those asked for, raised to at least 1 and capped by the stack; hunger
  // falls by units times nutrition and stops at 0. Asking 5 of a stack of 2 at 10.0 eats 2, so 90
  // becomes 70. The line reports the full reduction even when hunger had less to lose: 3 units
  // print 30 although hunger only falls from 20 to 0. Zero nutrition still uses up a unit.
  const std::vector<Case> cases = {
      {"three units of ten", 3, 10, 10.0, 80.0, 50.0, 7, "[jobs] Ate: hunger reduced by 30 (3u)\n"},
      {"fractional reduction", 1, 1, 12.5, 60.0, 47.5, std::nullopt, "[jobs] Ate: hunger reduced by 12.5 (1u)\n"},
      {"more units asked than held", 5, 2, 10.0, 90.0, 70.0, std::nullopt, "[jobs] Ate: hunger reduced by 20 (2u)\n"},
      {"zero units eat one", 0, 4, 10.0, 90.0, 80.0, 3, "[jobs] Ate: hunger reduced by 10 (1u)\n"},
      {"hunger does not go below zero", 3, 3, 10.0, 20.0, 0.0, std::nullopt, "[jobs] Ate: hunger reduced by 30 (3u)\n"},
      {"no nutrition: no change, no line", 1, 2, 0.0, 70.0, 70.0, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CarryWorld w;
    const Entity pawn = w.pawn(1, 1);
    w.ecs.insert(pawn, Hunger{c.hunger_before, 100.0});
    w.ecs.insert(pawn, EatNeedCooldown{120});
    const Entity food = w.carried(pawn, "Berry", c.stack);
    w.ecs.insert(food, Edible{c.nutrition});
    // The id is read now because a used-up food entity can no longer be asked for it.
    const std::string food_id = w.id(food);
    w.dirty.clear();
    StderrCapture log;

    consume::complete(w, pawn, task::Consume{food, c.units});

    EXPECT_DOUBLE_EQ(w.ecs.get<Hunger>(pawn)->current, c.hunger_after);
    if (c.left) {
      EXPECT_EQ(w.count(food), *c.left);
      EXPECT_TRUE(w.dirty.contains(food));
      EXPECT_EQ(w.items(pawn), std::vector<std::string>{food_id});
    } else {
      // A used-up carried stack leaves the store, the id lookup and the inventory within the call,
      // without waiting in the destroy list.
      EXPECT_FALSE(w.ecs.contains(food));
      EXPECT_FALSE(w.entity_by_id(food_id).has_value());
      EXPECT_TRUE(w.destroy_list().empty()) << "carried food is removed at once";
      EXPECT_TRUE(w.items(pawn).empty());
    }
    EXPECT_TRUE(w.dirty.contains(pawn));
    EXPECT_FALSE(w.ecs.has<EatNeedCooldown>(pawn));
    EXPECT_EQ(log.text(), c.line);
  }
}

TEST(ConsumeCompletionTest, FoodEatenOffTheGroundShrinksInPlaceOrLeavesTheMapThroughTheWorld) {
  struct Case {
    std::uint32_t stack;
    std::uint32_t units;
  };
  // Both cases eat 2 units at 5.0, so hunger goes from 90 to 80; 5 - 2 leaves 3 on the ground, 2 -
  // 2 leaves nothing.
  for (const Case c : {Case{5, 2}, Case{2, 2}}) {
    SCOPED_TRACE(c.stack);
    CarryWorld w;
    const Entity pawn = w.pawn(1, 1, /*hands=*/false);
    w.ecs.insert(pawn, Hunger{90.0, 100.0});
    const Entity food = w.ground(1, 1, "Berry", c.stack);
    w.ecs.insert(food, Edible{5.0});
    w.dirty.clear();

    consume::complete(w, pawn, task::Consume{food, c.units});

    EXPECT_DOUBLE_EQ(w.ecs.get<Hunger>(pawn)->current, 80.0);
    if (c.stack > c.units) {
      EXPECT_EQ(w.count(food), c.stack - c.units);
      EXPECT_TRUE(w.dirty.contains(food));
      EXPECT_FALSE(w.queued(food));
    } else {
      EXPECT_TRUE(w.queued(food)) << "the eaten stack goes through the two-phase destroy";
      // Being queued is just the first phase; the test runs the second itself before it looks at
      // the store, the tile and the area list.
      w.finalize_destroy_list(w.take_destroy_list());
      EXPECT_FALSE(w.ecs.contains(food));
      EXPECT_FALSE(w.tile_occupied(kArea, 1, 1));
      EXPECT_FALSE(testing_support::listed(w.entities_in_area(kArea), food));
    }
  }
}

TEST(ConsumeCompletionTest, FoodOutOfReachFeedsNobodyButTheCooldownIsLifted) {
  struct Case {
    const char* name;
    int where;  // 0: in another pawn's hands, 1: gone, 2: already eaten this tick
  };
  for (const Case c : {Case{"in another pawn's hands", 0}, Case{"gone", 1}, Case{"eaten this tick", 2}}) {
    SCOPED_TRACE(c.name);
    CarryWorld w;
    const Entity pawn = w.pawn(1, 1);
    w.ecs.insert(pawn, Hunger{90.0, 100.0});
    w.ecs.insert(pawn, EatNeedCooldown{50});
    const Entity other = w.pawn(2, 2);
    // Outside case 0 the food lies in the pawn's own cell, so distance is not what stops the meal.
    const Entity food = c.where == 0 ? w.carried(other, "Berry", 1) : w.ground(1, 1, "Berry", 1);
    w.ecs.insert(food, Edible{10.0});
    if (c.where == 1) {
      w.destroy_entity(food);
      w.finalize_destroy_list(w.take_destroy_list());
    }
    // Unlike case 1, the destroy list is not finalized, so the food is only queued when complete
    // runs.
    if (c.where == 2) w.destroy_entity(food);
    w.dirty.clear();
    StderrCapture log;

    consume::complete(w, pawn, task::Consume{food, 1});

    EXPECT_DOUBLE_EQ(w.ecs.get<Hunger>(pawn)->current, 90.0);
    if (c.where == 0) {
      EXPECT_EQ(w.items(other), std::vector<std::string>{w.id(food)});
      EXPECT_EQ(w.count(food), 1u);
    }
    // The pawn is marked and loses its cooldown even though its hunger stays at 90.
    EXPECT_TRUE(w.dirty.contains(pawn));
    EXPECT_FALSE(w.ecs.has<EatNeedCooldown>(pawn));
    EXPECT_EQ(log.text(), "");
  }
}

}  // namespace consume_test
}  // namespace ormela::jobs::tasks
