/*
 * Drives attack::fsm by hand, one planning step per call, with no ticks run between. The Job
 * carries the progress: state 0 has no target yet, 1 is closing in and 2 has planned its strike,
 * while the data holds the chosen target. The tests therefore move, train or remove entities
 * themselves between calls, then compare the returned action and the job's new state.
 */
#include "jobs/attack.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/planner_world.hpp"

namespace ormela::jobs {
namespace attack_test {

using world::Entity;
using world::Job;
using world::JobAction;
using world::JobData;
using world::JobType;
namespace job_action = world::job_action;
namespace job_data = world::job_data;
namespace task = world::task;


// The attacker is spawned in the constructor, so it comes before any entity a test adds; the
// victims it makes are not Hostile.
struct AttackWorld : testing::PlannerWorld {
  Entity attacker;
  AttackWorld() : PlannerWorld({{"map_a", 30, 30}}) {
    attacker = world.spawn_raw(Position{5, 5, "map_a"}, Pawn{}, Vitality{100.0, 100.0}, Hostile{}).first;
  }
  Entity victim(std::int32_t x, std::int32_t y) {
    return world.spawn_raw(Position{x, y, "map_a"}, Pawn{}, Vitality{100.0, 100.0}).first;
  }
};

TEST(AttackTest, TheAttackerStrikesWhenNextToItsTargetAndOtherwiseStepsTowardIt) {
  struct Case {
    const char* name;
    I32Pair victim;
    std::optional<U32Pair> size;
    JobAction action;
    std::uint32_t state;
  };
  // The table needs the victim's handle before any world exists, so it is predicted from the spawn
  // order and asserted in the loop.
  const Entity victim_slot{2, 0};  // the victim is the third entity made in each world
  const std::vector<Case> cases = {
      {"adjacent: one strike of 12 ticks", {6, 6}, std::nullopt, job_action::Start{task::Melee{victim_slot, 12}}, 2},
      {"a 2x2 target is adjacent from any of its cells", {3, 3}, U32Pair{2, 2},
       job_action::Start{task::Melee{victim_slot, 12}}, 2},
      {"three cells away: toward the free cell next to it", {8, 5}, std::nullopt,
       job_action::Start{task::MoveToward{7, 5, "map_a"}}, 1},
  };
  for (const Case& c : cases) {
    AttackWorld w;
    w.world.spawn_raw(Position{29, 29, "map_a"});  // the second entity: nobody to fight
    const Entity victim = w.victim(c.victim.first, c.victim.second);
    ASSERT_EQ(victim, victim_slot);
    // Must come before the planning call, which measures adjacency from the footprint.
    if (c.size) w.world.ecs.insert(victim, Size{c.size->first, c.size->second});
    Job job{JobType::Attack, 0, job_data::None{}, {}};
    EXPECT_EQ(attack::fsm(w.world, w.attacker, job), c.action) << c.name;
    EXPECT_EQ(job.state, c.state) << c.name;
    EXPECT_EQ(job.data, JobData(job_data::TargetEntity{victim})) << c.name;
  }
}

TEST(AttackTest, LaterStepsFollowTheTargetAndEndWhenItIsGone) {
  AttackWorld w;
  const Entity victim = w.victim(9, 5);
  Job job{JobType::Attack, 0, job_data::None{}, {}};
  EXPECT_EQ(attack::fsm(w.world, w.attacker, job), JobAction(job_action::Start{task::MoveToward{8, 5, "map_a"}}));
  w.world.set_position(victim, Position{9, 8, "map_a"});  // it moved
  // State 1 plans again from where the target now stands: 8,7 touches 9,8 diagonally, and the old
  // goal 8,5 is dropped.
  EXPECT_EQ(attack::fsm(w.world, w.attacker, job), JobAction(job_action::Start{task::MoveToward{8, 7, "map_a"}}));
  EXPECT_EQ(job.state, 1u);
  w.world.set_position(w.attacker, Position{8, 7, "map_a"});
  Skills trained;
  trained.xp.insert_or_assign("Attack", 1500);
  w.world.ecs.insert(w.attacker, trained);
  EXPECT_EQ(attack::fsm(w.world, w.attacker, job), JobAction(job_action::Start{task::Melee{victim, 7}}))
      << "12 x 0.55, rounded";
  EXPECT_EQ(job.state, 2u);
  // The victim is still there and adjacent, so it is state 2 alone that ends the job.
  EXPECT_EQ(attack::fsm(w.world, w.attacker, job), JobAction(job_action::Finished{})) << "one strike per job";

  // A fresh job, already in state 1 with its target, since the first one has finished.
  Job walking{JobType::Attack, 1, job_data::TargetEntity{victim}, {}};
  w.world.remove_entity_now(victim);
  EXPECT_EQ(attack::fsm(w.world, w.attacker, walking), JobAction(job_action::Finished{})) << "the target is gone";
  Job wrong_data{JobType::Attack, 1, job_data::None{}, {}};
  EXPECT_EQ(attack::fsm(w.world, w.attacker, wrong_data), JobAction(job_action::Finished{}));
}

TEST(AttackTest, NoTargetOrOnlyExcludedOnesEndsTheJob) {
  AttackWorld w;
  Job job{JobType::Attack, 0, job_data::None{}, {}};
  EXPECT_EQ(attack::fsm(w.world, w.attacker, job), JobAction(job_action::Finished{}));
  const Entity victim = w.victim(6, 5);
  // At 6,5 the victim is adjacent and would be struck at once if it were not excluded; the state
  // stays 0 because no target is taken.
  job.exclude.insert(victim);
  EXPECT_EQ(attack::fsm(w.world, w.attacker, job), JobAction(job_action::Finished{}));
  EXPECT_EQ(job.state, 0u);
}

}  // namespace attack_test
}  // namespace ormela::jobs
