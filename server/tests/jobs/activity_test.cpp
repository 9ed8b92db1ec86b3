/*
 * Checks the text that tells what a pawn is doing, first as a plain mapping and then as stored on
 * pawns. activity_label turns a job kind, or no job, into a label, and update_pawn_activity writes
 * it into the Pawn, marking the entity changed when the text differs. The marks stay until
 * cleared, so a second pass is judged only after emptying them.
 */
#include "jobs/activity.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "world/game_world.hpp"
#include "../support/changed_entities.hpp"

namespace ormela::jobs {
namespace activity_test {

using world::Entity;
using world::Job;
using world::JobType;
using world::kJobTypeCount;
namespace job_data = world::job_data;

TEST(ActivityTest, EachJobKindHasItsOwnLabel) {
  const std::vector<std::pair<std::optional<JobType>, std::string_view>> fixed = {
      {JobType::Wander, "Wandering"}, {JobType::MoveCommand, "Moving"},   {JobType::Eat, "Eating"},
      {JobType::Sleep, "Sleeping"},   {JobType::Leisure, "Relaxing"},     {JobType::Harvest, "Harvesting"},
      {JobType::Mine, "Mining"},      {JobType::Haul, "Hauling"},         {JobType::Construct, "Constructing"},
      {JobType::Craft, "Crafting"},   {JobType::Flee, "Fleeing"},         {std::nullopt, "Idle"},
  };
  for (const auto& [kind, label] : fixed) EXPECT_EQ(activity_label(kind), label);
  std::set<std::string_view> all;
  // The cast needs kinds numbered from 0 to kJobTypeCount - 1 without gaps; two kinds sharing a
  // label would leave the set one short.
  for (std::size_t i = 0; i < kJobTypeCount; ++i) all.insert(activity_label(static_cast<JobType>(i)));
  all.insert(activity_label(std::nullopt));
  EXPECT_EQ(all.size(), kJobTypeCount + 1) << "every label is distinct";
  // Held to a length of 8 characters, not to exact words.
  for (const JobType free_wording : {JobType::Chop, JobType::Plant, JobType::Attack}) {
    EXPECT_EQ(activity_label(free_wording).size(), 8u) << as_str(free_wording);
  }
}

TEST(ActivityTest, APawnIsMarkedOnlyWhenItsLabelChanges) {
  world::GameWorld world(registry::Registry{}, world::Events{});
  const Entity idle = world.store_entity(Pawn{0.0, ""});
  const Entity eater = world.store_entity(Pawn{0.0, "Eating"}, Job{JobType::Eat, 0, job_data::None{}, {}});
  const Entity mover = world.store_entity(Pawn{0.0, "Idle"}, Job{JobType::MoveCommand, 1, job_data::None{}, {}});
  const Entity not_a_pawn = world.ecs.spawn(Job{JobType::Wander, 0, job_data::None{}, {}});

  update_pawn_activity(world);
  EXPECT_EQ(world.ecs.get<Pawn>(idle)->activity, "Idle");
  EXPECT_EQ(world.ecs.get<Pawn>(eater)->activity, "Eating");
  EXPECT_EQ(world.ecs.get<Pawn>(mover)->activity, "Moving");
  // The eater was stored the same way but is absent, so storing alone does not count as a change.
  EXPECT_EQ(testing_support::changed_entities(world), (std::unordered_set<Entity>{idle, mover}));
  EXPECT_FALSE(world.ecs.has<Pawn>(not_a_pawn));

  world.dirty.clear();
  world.ecs.insert(eater, Job{JobType::Eat, 2, job_data::None{}, {}});  // a new job of the same kind
  update_pawn_activity(world);
  EXPECT_TRUE(world.dirty.empty());
}

}  // namespace activity_test
}  // namespace ormela::jobs
