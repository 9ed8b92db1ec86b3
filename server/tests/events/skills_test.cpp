/*
 * Checks both directions of the skill system: how stored experience turns into a work modifier,
 * and how a finished task turns into experience. The handlers are called directly on worlds with
 * an empty event table. For the modifier, the handler writes its answer back into the struct
 * behind the payload; for finished work, the task picks the skill, and the pawn's Skills component
 * and dirty mark show the outcome.
 */
#include "events/skills.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <variant>
#include <string>
#include <vector>

#include "world/game_world.hpp"

namespace ormela::events {
namespace skills_test {

using world::Entity;
using world::Events;
using world::GameWorld;
using world::GetSkillWorkModifierData;
using world::Payload;
using world::WorkTaskCompletedData;

namespace task = world::task;

TEST(SkillsTest, TheModifierFallsWithEachHundredExperienceToItsFloor) {
  // Each full hundred takes off 0.03, and partial hundreds do not count: 99 still gives 1.0, and
  // 1499 has 14 full hundreds, so 1 - 0.42 = 0.58. The floor of 0.55 is reached at 1500 and holds
  // up to the largest value.
  const std::vector<std::pair<std::uint32_t, double>> cases = {
      {0, 1.0}, {99, 1.0}, {100, 0.97}, {1499, 0.58}, {1500, 0.55}, {std::numeric_limits<std::uint32_t>::max(), 0.55}};
  for (const auto& [xp, modifier] : cases) EXPECT_NEAR(skills::modifier_for_skill_xp(xp), modifier, 1e-12) << xp;
}

TEST(SkillsTest, ThePawnsModifierAnswersTheAskedSkill) {
  GameWorld world(registry::Registry{}, Events{});
  Skills trained;
  trained.xp.insert_or_assign("Chop", 100);
  const Entity chopper = world.store_entity(Pawn{}, trained);
  const Entity untrained = world.store_entity(Pawn{}, Skills{});
  const Entity skill_less = world.store_entity(Pawn{});
  struct Case {
    Entity pawn;
    std::string_view skill;
    double modifier;
  };
  for (const Case& c : {Case{chopper, "Chop", 0.97}, Case{chopper, "Mine", 1.0}, Case{untrained, "Chop", 1.0},
                        Case{skill_less, "Chop", 1.0}}) {
    // The payload refers to this struct, so the answer is read from it after the call. Starting at
    // 1.0 means that a pawn without the skill, or without Skills at all, keeps the neutral
    // modifier.
    GetSkillWorkModifierData asked{c.skill, 1.0};
    Payload payload(asked);
    skills::on_get_skill_work_modifier(world, c.pawn, payload);
    EXPECT_NEAR(asked.modifier, c.modifier, 1e-12) << c.skill;
  }
}

TEST(SkillsTest, FinishedWorkTrainsItsSkill) {
  // No entity is created for this target: the skill is worked out from the task value alone.
  const Entity t{5, 0};
  struct Case {
    const char* name;
    world::Task task;
    std::optional<std::string_view> skill;
  };
  // PickUp and Drop have two rows each because their fields matter as well as their kind: Drop{6}
  // trains Haul while the instant Drop{0} trains nothing.
  const std::vector<Case> cases = {
      {"harvest", task::Harvest{t, 40}, "Harvest"},
      {"chop", task::Chop{t, 40}, "Chop"},
      {"mine", task::Mine{t, 60}, "Mine"},
      {"build", task::Build{t, 10}, "Construction"},
      {"plant", task::Plant{t, 10}, "Growing"},
      {"craft", task::CraftWork{t, 50}, "Craft"},
      {"melee", task::Melee{t, 12}, "Attack"},
      {"haul pick-up", task::PickUp{t, 6, std::nullopt}, "Haul"},
      {"food pick-up", task::PickUp{t, 0, 1}, std::nullopt},
      {"drop", task::Drop{6}, "Haul"},
      {"instant drop", task::Drop{0}, std::nullopt},
      {"deliver", task::Deliver{t, 8}, "Haul"},
      {"walk", task::MoveTo{1, 1, ""}, std::nullopt},
      {"step", task::MoveToward{1, 1, "a"}, std::nullopt},
      {"wait", task::Wait{20}, std::nullopt},
      {"eat", task::Consume{t, 1}, std::nullopt},
      {"sleep", task::SleepAt{t, 500}, std::nullopt},
      {"relax", task::Relax{t, 200}, std::nullopt},
  };
  // Every task kind has a row: a kind added without one fails here.
  std::set<std::size_t> kinds;
  // The set merges repeated kinds, so the two extra rows for PickUp and Drop cannot hide a kind
  // that is absent.
  for (const Case& c : cases) kinds.insert(c.task.index());
  EXPECT_EQ(kinds.size(), std::variant_size_v<world::Task>) << "a task kind has no row";
  // Names are merged here too: three rows train Haul but it counts once, which leaves eight skills
  // for the capacity check at the end.
  std::set<std::string_view> trained;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(skills::skill_key_for_task(c.task), c.skill);
    if (c.skill) trained.insert(*c.skill);
    GameWorld world(registry::Registry{}, Events{});
    const Entity pawn = world.store_entity(Pawn{}, Skills{});
    WorkTaskCompletedData done{c.task};
    Payload payload(done);
    skills::on_work_task_completed(world, pawn, payload);
    const Skills* after = world.ecs.get<Skills>(pawn);
    // A task without a skill must not leave an entry of zero behind, so the table stays empty and
    // the pawn unmarked.
    EXPECT_EQ(after->xp.size(), c.skill ? 1u : 0u);
    if (c.skill) {
      EXPECT_EQ(after->xp_for(*c.skill), skills::kXpPerTask);
    }
    EXPECT_EQ(world.dirty.contains(pawn), c.skill.has_value());
  }
  // A pawn's skill table has room inside for every skill the game trains.
  EXPECT_EQ(trained.size(), kInlineSkills);
}

TEST(SkillsTest, ExperienceSaturatesAndAPawnWithoutSkillsGainsNothing) {
  GameWorld world(registry::Registry{}, Events{});
  Skills near_max;
  // Starting 5 below the maximum, two completions must end exactly on the maximum instead of
  // wrapping round to a small number.
  near_max.xp.insert_or_assign("Mine", std::numeric_limits<std::uint32_t>::max() - 5);
  const Entity veteran = world.store_entity(Pawn{}, near_max);
  const Entity bare = world.store_entity(Pawn{});
  WorkTaskCompletedData done{task::Mine{Entity{}, 60}};
  Payload payload(done);
  for (int i = 0; i < 2; ++i) skills::on_work_task_completed(world, veteran, payload);
  EXPECT_EQ(world.ecs.get<Skills>(veteran)->xp_for("Mine"), std::numeric_limits<std::uint32_t>::max());
  // The handler does not create a Skills component for a pawn that lacks one, so there is nothing
  // to mark.
  skills::on_work_task_completed(world, bare, payload);
  EXPECT_FALSE(world.ecs.has<Skills>(bare));
  EXPECT_FALSE(world.dirty.contains(bare));
}

}  // namespace skills_test
}  // namespace ormela::events
