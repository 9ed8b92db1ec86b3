/*
 * Checks how targets are claimed through their Reserved component, which stores the holder's
 * string id and not its entity. claim_if_free and release_claim work on a target directly, while
 * claim_job_target and release_job_target first find the target in the pawn's Job data.
 * release_claim drops a claim whoever holds it; release_job_target and release_own_claim leave it
 * alone while another existing pawn holds it.
 */
#include "jobs/tasks/claims.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "world/game_world.hpp"

namespace ormela::jobs::tasks {
namespace claims_test {

using world::Entity;
using world::Job;
using world::JobData;
using world::JobType;
namespace job_data = world::job_data;

using world::GameWorld;

TEST(ClaimsTest, AClaimIsTakenOnlyOnAnUnclaimedTargetAndReleasedWhoeverHoldsIt) {
  struct Case {
    const char* name;
    std::optional<std::string> claimed_by;  // before the claim
    bool taken;
    std::string held_by;  // after the claim
  };
  // Claiming a target the pawn already holds also answers false: the result says whether a new
  // claim was made, not whether the pawn holds one.
  const std::vector<Case> cases = {
      {"free", std::nullopt, true, "pawn-id"},
      {"another pawn's", "other-id", false, "other-id"},
      {"its own", "pawn-id", false, "pawn-id"},
      {"an id-less claimer's", "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameWorld world(registry::Registry{}, world::Events{});
    const Entity pawn = world.create_entity(Pawn{}).first;
    // Gives the pawn a known id, so that the stored claim can be compared with plain text.
    world.register_id(pawn, "pawn-id");
    const Entity target = world.ecs.spawn(Owner{"x"});
    if (c.claimed_by) world.ecs.insert(target, Reserved{*c.claimed_by});

    EXPECT_EQ(claim_if_free(world, target, pawn), c.taken);
    ASSERT_TRUE(world.ecs.has<Reserved>(target));
    EXPECT_EQ(world.ecs.get<Reserved>(target)->by, c.held_by);

    release_claim(world, target);
    EXPECT_FALSE(world.ecs.has<Reserved>(target));
  }
}

TEST(ClaimsTest, TheJobTargetOfEachKindOfDataIsClaimedAndReleased) {
  GameWorld world(registry::Registry{}, world::Events{});
  const Entity target = world.ecs.spawn(Owner{"x"});
  // The flag says whether this kind of data names a target. MoveCommand carries only a place, so
  // there is nothing to claim.
  const std::vector<std::pair<JobData, bool>> cases = {
      {job_data::None{}, false},
      {job_data::MoveCommand{1, 2, "a"}, false},
      {job_data::TargetEntity{target}, true},
      {job_data::Construction{target, {}}, true},
      {job_data::Planting{target, {}}, true},
      {job_data::CraftJob{target, "Plank"}, true},
  };
  for (const auto& [data, claims] : cases) {
    SCOPED_TRACE(data.index());
    const Entity pawn = world.ecs.spawn(Job{JobType::Wander, 0, data, {}});
    claim_job_target(world, pawn);
    EXPECT_EQ(world.ecs.has<Reserved>(target), claims);
    // Replaces the holder with an id that no entity has. Such a claim belongs to nobody, so a job
    // with a target may release it although its pawn never made it.
    world.ecs.insert(target, Reserved{"someone"});
    release_job_target(world, pawn);
    EXPECT_EQ(world.ecs.has<Reserved>(target), !claims) << "a job without target releases nothing";
    // Jobs without a target leave the claim in place, and it would spoil the next row's check.
    world.ecs.remove<Reserved>(target);
  }
  // A pawn with no Job at all has no target to look up, so the claim must survive.
  const Entity jobless = world.store_entity(Pawn{});
  world.ecs.insert(target, Reserved{"someone"});
  release_job_target(world, jobless);
  EXPECT_TRUE(world.ecs.has<Reserved>(target));
}

TEST(ClaimsTest, AJobReleasesOnlyTheClaimItsPawnHolds) {
  // Two pawns attack one wolf: the one that claimed it first holds the claim, and the other's
  // task ending leaves it in place. A claim whose holder is gone is nobody's and goes.
  struct Case {
    const char* name;
    std::optional<std::string> held_by;
    bool released;
  };
  // No entity is registered as "gone-id", which is what makes that claim free to remove, while
  // "other-id" belongs to a living pawn and stays.
  const std::vector<Case> cases = {
      {"its own", "pawn-id", true},
      {"another pawn's", "other-id", false},
      {"a holder that no longer exists", "gone-id", true},
      {"none", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameWorld world(registry::Registry{}, world::Events{});
    const Entity wolf = world.create_entity(Pawn{}).first;
    const Entity pawn = world.create_entity(Pawn{}).first;
    const Entity other = world.create_entity(Pawn{}).first;
    world.register_id(pawn, "pawn-id");
    world.register_id(other, "other-id");
    world.ecs.insert(pawn, Job{JobType::Attack, 1, job_data::TargetEntity{wolf}, {}});
    if (c.held_by) world.ecs.insert(wolf, Reserved{*c.held_by});
    release_job_target(world, pawn);
    EXPECT_EQ(world.ecs.has<Reserved>(wolf), c.held_by.has_value() && !c.released);
    if (c.held_by) {
      // The claim is put back because the call above may have removed it, so release_own_claim is
      // judged from the same start and must follow the same rule.
      world.ecs.insert(wolf, Reserved{*c.held_by});
      release_own_claim(world, wolf, pawn);
      EXPECT_EQ(world.ecs.has<Reserved>(wolf), !c.released);
    }
  }
}

TEST(ClaimsTest, AGoneTargetIsNeitherClaimedNorAnError) {
  GameWorld world(registry::Registry{}, world::Events{});
  const Entity pawn = world.store_entity(Pawn{});
  const Entity gone = world.ecs.spawn(Owner{"x"});
  world.remove_entity_now(gone);
  EXPECT_FALSE(claim_if_free(world, gone, pawn));
  // Nothing to compare afterwards: it is enough that releasing on a removed entity returns
  // normally.
  release_claim(world, gone);
}

}  // namespace claims_test
}  // namespace ormela::jobs::tasks
