/*
 * Checks how craft_input_remaining works out how many units of a kind a workshop still wants from
 * a pawn. The answer joins three sources: the pawn's Craft job, which names the recipe and
 * workshop, the registry's recipe, and the workshop's record of what was delivered.
 */
#include "jobs/tasks/craft_inputs.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "carrying_fixture.hpp"

namespace ormela::jobs::tasks {
namespace craft_inputs_test {

using world::Entity;
using world::Job;
using world::JobType;
namespace job_data = world::job_data;

using testing::CarryWorld;

TEST(CraftInputsTest, TheRemainingNeedOfAnInputComesFromThePawnsCraftJobAtThatWorkshop) {
  struct Case {
    const char* name;
    const char* recipe;      // the craft job's recipe
    bool at_this_workshop;   // the craft job's workshop is the one asked about
    const char* type;        // the kind asked about
    std::optional<std::uint32_t> delivered;
    std::optional<std::uint32_t> remaining;
  };
  // Remaining is the summed need less what was delivered, held at 0: with 4 of 5 there, 1 remains,
  // and 9 of 5 gives 0, not an unsigned wrap-around. An empty optional means the question does not
  // apply, which differs from 0, a need already met.
  const std::vector<Case> cases = {
      {"nothing delivered yet", "bench", true, "Plank", std::nullopt, 5},
      {"part delivered", "bench", true, "Plank", 4, 1},
      {"more delivered than needed", "bench", true, "Plank", 9, 0},
      {"a kind the recipe does not use", "bench", true, "Berry", std::nullopt, std::nullopt},
      {"another workshop", "bench", false, "Plank", std::nullopt, std::nullopt},
      {"an unknown recipe", "stool", true, "Plank", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, because the world takes it over by move.
    registry::Registry registry;
    // Planks are listed twice: the recipe needs 2 + 3.
    registry.recipes.push_back(
        registry::RecipeDef{"bench", "Bench", {{"Plank", 2, {}}, {"Stone", 1, {}}, {"Plank", 3, {}}}, {}, 10.0, {}});
    CarryWorld w(std::move(registry));
    const Entity pawn = w.pawn(1, 1);
    WorkshopState state;
    if (c.delivered) state.craft_inputs_delivered.insert_or_assign(EntityType(c.type), *c.delivered);
    const Entity workshop = w.spawn_raw(Position{2, 1, "a"}, std::move(state)).first;
    const Entity other = w.spawn_raw(Position{3, 1, "a"}, WorkshopState{}).first;
    // The question below is always about `workshop`; pointing the job at `other` must give no
    // answer.
    w.ecs.insert(pawn, Job{JobType::Craft, 0, job_data::CraftJob{c.at_this_workshop ? workshop : other, c.recipe}, {}});

    EXPECT_EQ(craft_input_remaining(w, pawn, workshop, EntityType(c.type)), c.remaining);
  }
}

TEST(CraftInputsTest, NoCraftJobNoNeed) {
  CarryWorld w;
  const Entity pawn = w.pawn(1, 1);
  const Entity workshop = w.spawn_raw(Position{2, 1, "a"}, WorkshopState{}).first;
  EXPECT_EQ(craft_input_remaining(w, pawn, workshop, EntityType("Plank")), std::nullopt);
  // A Haul job aimed at this very workshop still gives no need; the job has to be a Craft job.
  w.ecs.insert(pawn, Job{JobType::Haul, 0, job_data::TargetEntity{workshop}, {}});
  EXPECT_EQ(craft_input_remaining(w, pawn, workshop, EntityType("Plank")), std::nullopt);
}

}  // namespace craft_inputs_test
}  // namespace ormela::jobs::tasks
