/*
 * Follows a pawn's meal through eat::fsm, from the walk onto the food and the pick-up of one unit
 * to eating and finishing, along with the sum that sets the number of units and the cooldown after
 * a job that ended before eating. Between steps job.data holds the chosen food, which the next
 * step relies on, and job.state tells how far the meal got. Steps only return tasks, so the tests
 * for later steps set up the world and the state directly.
 */
#include "jobs/eat.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "../support/planner_world.hpp"

namespace ormela::jobs {
namespace eat_test {

using world::EatNeedCooldown;
using world::Entity;
using world::Job;
using world::JobAction;
using world::JobData;
using world::JobType;
namespace job_action = world::job_action;
namespace job_data = world::job_data;
namespace task = world::task;

using world::GameWorld;

TEST(EatCooldownTest, CountsDownAndIsRemovedWhenItRunsOut) {
  struct Case {
    std::uint32_t before;
    std::optional<std::uint32_t> after;  // none: removed
  };
  // Both 1 and 0 lead to removal, so a stored 0 neither wraps the unsigned counter around nor
  // stays behind.
  const std::vector<Case> cases = {{500, 499}, {2, 1}, {1, std::nullopt}, {0, std::nullopt}};
  for (const Case& c : cases) {
    GameWorld world(registry::Registry{}, world::Events{});
    const Entity pawn = world.store_entity(Pawn{}, EatNeedCooldown{c.before});
    eat::tick_need_cooldowns(world);
    const EatNeedCooldown* left = world.ecs.get<EatNeedCooldown>(pawn);
    EXPECT_EQ(left != nullptr ? std::optional<std::uint32_t>(left->ticks_left) : std::nullopt, c.after) << c.before;
    EXPECT_TRUE(world.dirty.empty()) << "clients never see the cooldown";
  }
}

TEST(EatCooldownTest, ACooldownOfFiveHundredLastsFiveHundredCountdowns) {
  GameWorld world(registry::Registry{}, world::Events{});
  const Entity pawn = world.store_entity(Pawn{});
  // State 0 means the job ended before eating, which on_abandoned answers with the cooldown. The
  // loop stops one countdown short to pin the length exactly: present after 499, gone after the
  // next.
  eat::on_abandoned(world, pawn, Job{JobType::Eat, 0, job_data::None{}, {}});
  for (int i = 0; i < 499; ++i) eat::tick_need_cooldowns(world);
  EXPECT_TRUE(world.ecs.has<EatNeedCooldown>(pawn));
  eat::tick_need_cooldowns(world);
  EXPECT_FALSE(world.ecs.has<EatNeedCooldown>(pawn));
}

TEST(EatTest, UnitsThatBringHungerDownToFifty) {
  struct Case {
    double hunger, nutrition;
    std::uint32_t units;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Units are the hunger above 50 divided by the nutrition, rounded up and at least 1: (80 - 50) /
  // 12 = 2.5 gives 3, 12 / 12 gives 1, 12.5 / 12 gives 2. Nutrition of zero or less and NaN on
  // either side also give 1. The last row overflows to infinity and is held at the largest uint32,
  // since converting such a double directly is undefined.
  const std::vector<Case> cases = {
      {80.0, 12.0, 3}, {62.0, 12.0, 1}, {62.5, 12.0, 2}, {50.0, 12.0, 1}, {20.0, 12.0, 1},
      {80.0, 0.0, 1},  {80.0, -4.0, 1}, {80.0, nan, 1},  {nan, 12.0, 1},
      {1e300, 1e-300, std::numeric_limits<std::uint32_t>::max()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(eat::eat_units_to_non_urgent(c.hunger, c.nutrition), c.units) << c.hunger << " / " << c.nutrition;
  }
}

// A pawn of "ana" at (4,4) with hunger 80 and hands, and food around it.
struct MealWorld : testing::PlannerWorld {
  Entity pawn;
  MealWorld() : PlannerWorld({{"map_a", 20, 20}}) {
    pawn = world.spawn_raw(Position{4, 4, "map_a"}, Pawn{}, Owner{"ana"}, Hunger{80.0, 100.0}, Inventory{{}, 5}).first;
  }
  Entity ground(std::int32_t x, std::int32_t y, std::uint32_t count, double nutrition = 12.0) {
    return world.spawn_raw(Position{x, y, "map_a"}, EntityType("Berry"), ItemStack{count, 10}, Edible{nutrition}).first;
  }
  Entity carried(std::uint32_t count, bool edible = true) {
    auto [e, id] = world.create_entity(EntityType(edible ? "Berry" : "Log"), ItemStack{count, 10});
    if (edible) world.ecs.insert(e, Edible{12.0});
    world.ecs.get<Inventory>(pawn)->items.push_back(id);
    return e;
  }
};

TEST(EatTest, TheJobWalksOntoTheNearestFoodAndTakesOneUnit) {
  MealWorld w;
  // The farther berries are spawned first, so choosing (6, 5), 2 steps away against 5, cannot come
  // from spawn order.
  const Entity far = w.ground(9, 9, 4);
  const Entity near = w.ground(6, 5, 4);
  Job job{JobType::Eat, 0, job_data::None{}, {}};
  EXPECT_EQ(eat::fsm(w.world, w.pawn, job), JobAction(job_action::Start{task::MoveTo{6, 5, "map_a"}}));
  EXPECT_EQ(job.state, 1u);
  EXPECT_EQ(job.data, JobData(job_data::TargetEntity{near}));
  EXPECT_EQ(eat::fsm(w.world, w.pawn, job), JobAction(job_action::Start{task::PickUp{near, 0, 1}}));
  EXPECT_EQ(job.state, 2u);

  // The job's last field lists items to leave out: with the near one listed the farther is chosen,
  // with both listed the job ends.
  Job retried{JobType::Eat, 0, job_data::None{}, {near}};
  EXPECT_EQ(eat::fsm(w.world, w.pawn, retried), JobAction(job_action::Start{task::MoveTo{9, 9, "map_a"}}));
  Job starved{JobType::Eat, 0, job_data::None{}, {near, far}};
  EXPECT_EQ(eat::fsm(w.world, w.pawn, starved), JobAction(job_action::Finished{}));
  EXPECT_EQ(starved.state, 0u) << "ended before eating: the cooldown follows";
  // State 1 expects its target in job.data; without one the job ends instead of starting a
  // pick-up.
  Job lost{JobType::Eat, 1, job_data::None{}, {}};
  EXPECT_EQ(eat::fsm(w.world, w.pawn, lost), JobAction(job_action::Finished{}));
}

TEST(EatTest, ThePawnEatsWhatItCarriesElseTheFoodItFoundAsManyUnitsAsHungerCallsFor) {
  struct Case {
    const char* name;
    // Arranges the pawn and answers (the food the job found, the meal expected).
    std::pair<Entity, Entity> (*setup)(MealWorld& w);
    std::uint32_t units;
  };
  // What hunger calls for is limited by the stack: hunger 80 asks for 3, which a stack of five
  // covers but a single unit does not, and hunger 110 asks for (110 - 50) / 12 = 5, cut to the 2
  // carried.
  const std::vector<Case> cases = {
      {"the one unit picked up", [](MealWorld& w) { return std::pair{w.ground(4, 4, 3), w.carried(1)}; }, 1},
      {"a carried stack, up to what hunger calls for",
       [](MealWorld& w) { return std::pair{w.ground(4, 4, 3), w.carried(5)}; }, 3},
      {"a carried stack smaller than the need",
       [](MealWorld& w) {
         w.world.ecs.get<Hunger>(w.pawn)->current = 110.0;  // five units' worth
         return std::pair{w.ground(4, 4, 3), w.carried(2)};
       },
       2},
      {"the found food when the last carried item is not food",
       [](MealWorld& w) {
         const Entity food = w.ground(4, 4, 10);
         w.carried(1, false);
         return std::pair{food, food};
       },
       3},
      {"the found food by a pawn without hands",
       [](MealWorld& w) {
         w.world.ecs.remove<Inventory>(w.pawn);
         const Entity food = w.ground(4, 4, 10);
         return std::pair{food, food};
       },
       3},
      {"one unit when not urgently hungry",
       [](MealWorld& w) {
         w.world.ecs.get<Hunger>(w.pawn)->current = 50.0;
         return std::pair{w.ground(4, 4, 3), w.carried(5)};
       },
       1},
      {"one unit of food that does not feed",
       [](MealWorld& w) {
         w.world.ecs.remove<Inventory>(w.pawn);
         const Entity food = w.ground(4, 4, 10, 0.0);
         return std::pair{food, food};
       },
       1},
      {"the whole stack by a pawn without hunger",
       [](MealWorld& w) {
         // Without Hunger there is no level to work the units out from, so the stack alone sets
         // the amount, all 4.
         w.world.ecs.remove<Hunger>(w.pawn);
         return std::pair{w.ground(4, 4, 3), w.carried(4)};
       },
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MealWorld w;
    const auto [found, meal] = c.setup(w);
    Job job{JobType::Eat, 2, job_data::TargetEntity{found}, {}};
    EXPECT_EQ(eat::fsm(w.world, w.pawn, job), JobAction(job_action::Start{task::Consume{meal, c.units}}));
    // When a carried stack is eaten, the job's target moves from the food found on the ground to
    // that stack, so the data and the Consume task name the same entity.
    EXPECT_EQ(job.data, JobData(job_data::TargetEntity{meal}));
    EXPECT_EQ(job.state, eat::kEatingState);
    EXPECT_EQ(eat::fsm(w.world, w.pawn, job), JobAction(job_action::Finished{}));
  }
}

}  // namespace eat_test
}  // namespace ormela::jobs
