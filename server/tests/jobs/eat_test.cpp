#include "jobs/eat.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "world/game_world.hpp"

namespace ormela::jobs {
namespace {

using world::GameWorld;

TEST(EatCooldownTest, CountsDownAndIsRemovedWhenItRunsOut) {
  struct Case {
    std::uint32_t before;
    std::optional<std::uint32_t> after;  // none: removed
  };
  const std::vector<Case> cases = {{500, 499}, {2, 1}, {1, std::nullopt}, {0, std::nullopt}};
  for (const Case& c : cases) {
    GameWorld world(Registry{}, events::Events{});
    const Entity pawn = world.store_entity(Pawn{}, EatNeedCooldown{c.before});
    eat::tick_need_cooldowns(world);
    const EatNeedCooldown* left = world.ecs.get<EatNeedCooldown>(pawn);
    EXPECT_EQ(left != nullptr ? std::optional<std::uint32_t>(left->ticks_left) : std::nullopt, c.after) << c.before;
    EXPECT_TRUE(world.dirty.empty()) << "clients never see the cooldown";
  }
}

TEST(EatCooldownTest, ACooldownOfFiveHundredLastsFiveHundredCountdowns) {
  GameWorld world(Registry{}, events::Events{});
  const Entity pawn = world.store_entity(Pawn{});
  eat::on_abandoned(world, pawn, Job{JobType::Eat, 0, job_data::None{}, {}});
  for (int i = 0; i < 499; ++i) eat::tick_need_cooldowns(world);
  EXPECT_TRUE(world.ecs.has<EatNeedCooldown>(pawn));
  eat::tick_need_cooldowns(world);
  EXPECT_FALSE(world.ecs.has<EatNeedCooldown>(pawn));
}

}  // namespace
}  // namespace ormela::jobs
