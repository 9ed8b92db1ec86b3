/*
 * Checks that craft_work::complete makes a recipe's outputs only when the pawn still holds a craft
 * job for a known recipe. Each case builds a Shop with one queued recipe, calls complete once,
 * then compares the planks in the world and the workshop's queue.
 */
#include "jobs/tasks/craft_work.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/game_world.hpp"

namespace ormela::jobs::tasks {
namespace craft_work_test {

using world::Entity;
using world::Job;
using world::JobType;
namespace job_data = world::job_data;
namespace task = world::task;

using world::GameWorld;

registry::Registry content() {
  registry::Registry registry;
  registry::EntityDef plank;
  plank.id = plank.display_name = "Plank";
  plank.item_stack = registry::ItemStackDef{10};
  registry.entities.emplace("Plank", plank);
  registry.recipes.push_back(registry::RecipeDef{"saw", "Saw", {}, {{"Plank", 2, std::nullopt}}, 5.0, {"Bench"}});
  return registry;
}

// A workshop with "saw" queued, and a pawn whose job is as given.
struct Shop {
  GameWorld world{content(), world::Events{}};
  Entity shop, pawn;

  explicit Shop(std::optional<Job> job) {
    world.cartographer.create_map("a", 5, 5);
    shop = world.create_entity(Position{2, 2, "a"}, Workshop{"Bench", 1, 0}, WorkshopState{{"saw"}, 3.0, 5.0, {}}).first;
    pawn = world.create_entity(Position{2, 3, "a"}, Pawn{}).first;
    if (job) world.ecs.insert(pawn, *job);
  }
  // Sums over every plank stack, so the result does not depend on where or in how many stacks the
  // output lands.
  std::uint32_t planks() {
    std::uint32_t n = 0;
    world.ecs.each<EntityType, ItemStack>([&](Entity, const EntityType& t, const ItemStack& s) {
      if (t.as_str() == "Plank") n += s.count;
    });
    return n;
  }
};

TEST(CraftWorkTest, OnlyAPawnStillOnItsCraftJobMakesTheRecipe) {
  struct Case {
    std::string name;
    std::optional<Job> job;
    std::uint32_t planks;
  };
  // The craft job holds a default Entity as its workshop, yet 2 planks come out, so the workshop
  // is taken from the task. The recipe comes from the job: "glue" makes nothing even though "saw"
  // is queued.
  const std::vector<Case> cases = {
      {"craft job", Job{JobType::Craft, 4, job_data::CraftJob{Entity{}, "saw"}, {}}, 2},
      {"the job changed", Job{JobType::Haul, 1, job_data::None{}, {}}, 0},
      {"no job", std::nullopt, 0},
      {"a recipe that is not known", Job{JobType::Craft, 4, job_data::CraftJob{Entity{}, "glue"}, {}}, 0},
  };
  for (const Case& c : cases) {
    Shop s(c.job);
    craft_work::complete(s.world, s.pawn, task::CraftWork{s.shop, 50});
    EXPECT_EQ(s.planks(), c.planks) << c.name;
    EXPECT_EQ(s.world.ecs.get<WorkshopState>(s.shop)->queue.empty(), c.planks != 0) << c.name;
    // The queue in WorkshopState and the count in Workshop must move together: both drop when
    // planks are made, and both stay otherwise.
    EXPECT_EQ(s.world.ecs.get<Workshop>(s.shop)->queue_count, c.planks != 0 ? 0u : 1u) << c.name;
  }
}

}  // namespace craft_work_test
}  // namespace ormela::jobs::tasks
