#include "world/footprint_marks.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "world/game_world.hpp"

namespace ormela::world {
namespace {

using Cells = std::set<I32Pair>;
constexpr std::int32_t kSide = 6;

Cells blocked(const GameWorld& world) {
  Cells out;
  for (std::int32_t y = -2; y < kSide + 2; ++y) {
    for (std::int32_t x = -2; x < kSide + 2; ++x) {
      if (world.cartographer.is_marked_blocked("a", x, y)) out.insert({x, y});
    }
  }
  return out;
}

std::map<I32Pair, std::uint32_t> costs(const GameWorld& world) {
  std::map<I32Pair, std::uint32_t> out;
  for (std::int32_t y = -2; y < kSide + 2; ++y) {
    for (std::int32_t x = -2; x < kSide + 2; ++x) {
      if (auto c = world.cartographer.movement_cost_at("a", x, y)) out[{x, y}] = c;
    }
  }
  return out;
}

TEST(FootprintMarksTest, MarksFollowTheNewFootprint) {
  struct Case {
    std::string what;
    I32Pair at;
    U32Pair before;
    std::optional<Size> after;
    Cells blocked_after;
  };
  const std::vector<Case> cases = {
      {"grows to 2 by 2", {1, 1}, {1, 1}, Size{2, 2}, {{1, 1}, {2, 1}, {1, 2}, {2, 2}}},
      {"shrinks to its own cell", {1, 1}, {2, 2}, std::nullopt, {{1, 1}}},
      {"unchanged: nothing is touched", {1, 1}, {2, 1}, Size{2, 1}, {{1, 1}, {2, 1}, {4, 4}}},
      {"only cells on the map", {4, 4}, {1, 1}, Size{3, 3}, {{4, 4}, {5, 4}, {4, 5}, {5, 5}}},
      {"a zero size has no cells", {1, 1}, {1, 1}, Size{0, 3}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameWorld world(Registry{}, events::Events{});
    world.cartographer.create_map("a", kSide, kSide);
    const Entity e = world.spawn_raw(Position{c.at.first, c.at.second, "a"}, Blocking{}).first;
    for (std::uint32_t dy = 0; dy < c.before.second; ++dy) {
      for (std::uint32_t dx = 0; dx < c.before.first; ++dx) {
        world.cartographer.set_blocking("a", c.at.first + static_cast<std::int32_t>(dx),
                                        c.at.second + static_cast<std::int32_t>(dy), true);
      }
    }
    if (c.what.starts_with("unchanged")) world.cartographer.set_blocking("a", 4, 4, true);  // not ours
    if (c.after) world.ecs.insert(e, *c.after);
    remark_footprint(world, e, c.before);
    EXPECT_EQ(blocked(world), c.blocked_after);
  }
}

TEST(FootprintMarksTest, MovementCostsMoveWithTheFootprint) {
  GameWorld world(Registry{}, events::Events{});
  world.cartographer.create_map("a", kSide, kSide);
  const Entity e = world.spawn_raw(Position{1, 1, "a"}, MovementCost{5}, Size{2, 1}).first;
  world.cartographer.set_movement_cost("a", 1, 1, 5);
  world.cartographer.set_movement_cost("a", 1, 2, 9);  // another entity's, below the old footprint
  remark_footprint(world, e, U32Pair{1, 1});
  EXPECT_EQ(costs(world), (std::map<I32Pair, std::uint32_t>{{{1, 1}, 5}, {{2, 1}, 5}, {{1, 2}, 9}}));
  EXPECT_TRUE(blocked(world).empty());  // no Blocking: no blocked marks
}

}  // namespace
}  // namespace ormela::world
