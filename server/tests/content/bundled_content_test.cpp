// The bundled content as a whole: generated islands played through the full tick pipeline for
// in-game days. A new player's colony that does what docs/gameplay.md tells it to do first lives
// on and stores more food as it goes; a computer faction reaches every bundled goal and feeds its
// colonists. Each test prints its figures (food over time, the tick each goal was met).

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../support/scenario.hpp"
#include "colony/init.hpp"
#include "faction/placement.hpp"
#include "faction/sensors.hpp"
#include "orders/actions.hpp"

namespace ormela::content {
namespace bundled_content_test {

using namespace ormela::testing::scenario_names;

// The generator's seeds of the islands played; each gives another island.
constexpr std::uint64_t kSeeds[] = {1, 2};

constexpr std::string_view kPlayer = "ada";
constexpr std::uint64_t kColonyTicks = 50000;
constexpr std::uint64_t kColonyBaselineTick = 10000;
constexpr std::uint64_t kFigureEvery = 5000;

constexpr std::string_view kFaction = "npc:bandits";
constexpr std::uint32_t kFactionColonists = 10;
constexpr std::uint64_t kGoalDeadline = 30000;
// Goals are looked at on the planner's own cadence of sensor lines.
constexpr std::uint64_t kGoalCheckEvery = 200;

// Where the first colonist stands on every generated island: the player's camp is laid out
// around it, as a player looking at the map would.
constexpr std::int32_t kCampX = 12;
constexpr std::int32_t kCampY = 15;

std::uint32_t pawns_alive(const GameWorld& world) {
  std::uint32_t count = 0;
  world.ecs.each<Pawn>([&](Entity, const Pawn&) { ++count; });
  return count;
}

std::uint32_t stored_food(const GameWorld& world, std::string_view owner, std::string_view area) {
  return faction::count_items_in_faction_stockpiles(world, owner, area, faction::kEdibleFilter);
}

// The units of food lying anywhere in the area, stored or not.
std::uint32_t loose_food(const GameWorld& world, std::string_view area) {
  std::uint32_t units = 0;
  for (const Entity e : world.entities_in_area(area)) {
    if (!world.ecs.has<Edible>(e)) continue;
    const ItemStack* stack = world.ecs.get<ItemStack>(e);
    units += stack != nullptr ? stack->count : 1;
  }
  return units;
}

// The plants standing in the area, ripe or not.
std::uint32_t plants(const GameWorld& world, std::string_view area) {
  std::uint32_t count = 0;
  for (const Entity e : world.entities_in_area(area)) count += world.ecs.has<Growable>(e) ? 1 : 0;
  return count;
}

// The nearest free rectangle to the camp that overlaps none of `taken`; it is added to `taken`.
world::Rect free_rect(const GameWorld& world, std::string_view area, std::uint32_t w, std::uint32_t h,
                        std::vector<world::Rect>& taken) {
  const world::Rect rect = faction::find_clear_rect(world, area, kCampX, kCampY + 2, w, h, taken, std::nullopt);
  EXPECT_TRUE(faction::rect_fits_placement(world, area, rect, std::nullopt, taken)) << "no room for the camp";
  taken.push_back(rect);
  return rect;
}

// What docs/gameplay.md tells a new player to do first: a stockpile, a Haul zone over the island
// so that what lies about is brought in, berry bushes and carrots on a Harvest zone, a workbench.
void found_the_colony(GameWorld& world) {
  const std::vector<ColonistSetup> colonists = {{"Ada", "Moor", 10, 1}, {"Ben", "Moor", 11, 1}, {"Cy", "Moor", 12, 1}};
  const world::Result<std::string> founded = colony::initialize_player(world, kPlayer, "", colonists);
  ASSERT_TRUE(founded.ok());
  const std::string area = founded.value();
  const world::Carte& map = *world.cartographer.get_map(area);

  std::vector<world::Rect> taken;
  const auto [sx, sy, sw, sh] = free_rect(world, area, 4, 4, taken);
  orders::create_zone(world, kPlayer, area, sx, sy, sw, sh, ZoneType::Stockpile, false);
  orders::create_zone(world, kPlayer, area, 0, 0, map.width, map.height, ZoneType::Haul, false);

  // Three berry bushes on the top row, three carrots on the bottom row, a walkway between them.
  const auto [hx, hy, hw, hh] = free_rect(world, area, 3, 3, taken);
  orders::create_zone(world, kPlayer, area, hx, hy, hw, hh, ZoneType::Harvest, false);
  const Entity faction = world::find_or_create_faction(world, kPlayer, kPlayer);
  for (std::int32_t dx = 0; dx < static_cast<std::int32_t>(hw); ++dx) {
    EXPECT_TRUE(orders::create_planting(world, faction, area, "BerryBush", hx + dx, hy).ok());
    EXPECT_TRUE(orders::create_planting(world, faction, area, "CarrotPlant", hx + dx, hy + 2).ok());
  }

  const auto [wx, wy, ww, wh] = free_rect(world, area, 2, 1, taken);
  EXPECT_TRUE(orders::create_construction(world, kPlayer, area, "Workbench", wx, wy, std::nullopt).ok());
  (void)ww;
  (void)wh;
}

TEST(BundledContent, NewPlayersColonyFeedsItselfAndStoresMoreFoodAsItGoes) {
  for (const std::uint64_t seed : kSeeds) {
    Scenario s(ormela::testing::bundled_registry(), seed);
    const std::string area = colony::player_map(kPlayer);
    s.command([](GameWorld& w) { found_the_colony(w); });
    s.run(1);

    std::cout << "colony, seed " << seed << ": tick, colonists, food stored, food lying about\n";
    std::optional<std::uint32_t> food_at_baseline;
    while (s.next_tick() < kColonyTicks) {
      s.run(kFigureEvery - s.next_tick() % kFigureEvery);
      const GameWorld& w = s.world();
      const std::uint32_t stored = stored_food(w, kPlayer, area);
      std::cout << "  " << s.next_tick() << ", " << pawns_alive(w) << ", " << stored << ", " << loose_food(w, area)
                << "\n";
      if (s.next_tick() == kColonyBaselineTick) food_at_baseline = stored;
      ASSERT_EQ(pawns_alive(w), 3u) << "seed " << seed << ": " << ::testing::PrintToString(s.lines_with("[death]"));
    }
    ASSERT_TRUE(food_at_baseline.has_value());
    EXPECT_GT(stored_food(s.world(), kPlayer, area), *food_at_baseline) << "seed " << seed;
  }
}

// Whether every sensor of every directive of the goal is satisfied now.
bool goal_met(const GameWorld& world, const registry::GoalDef& goal, std::string_view area) {
  for (const registry::DirectiveDef& directive : goal.directives) {
    const std::optional<faction::CombinedSensorResult> sensed = faction::run_sensors(world, kFaction, area, directive);
    if (sensed && !sensed->satisfied) return false;
  }
  return true;
}

TEST(BundledContent, ComputerFactionMeetsEveryBundledGoalAndFeedsItsColonists) {
  for (const std::uint64_t seed : kSeeds) {
    Scenario s(ormela::testing::bundled_registry(), seed);
    const std::string area = colony::player_map(kFaction);
    s.command([](GameWorld& w) {
      ASSERT_TRUE(colony::debug_spawn_faction(w, kFaction, kFactionColonists).ok());
    });
    s.run(1);
    const registry::Registry& registry = s.world().registry;
    ASSERT_EQ(registry.faction_goals.size(), std::size(colony::kDefaultDebugFactionGoals));

    std::cout << "faction, seed " << seed << ": tick, food stored, food lying about, plants\n";
    std::map<std::string, std::uint64_t> met_at;
    while (s.next_tick() < kGoalDeadline) {
      s.run(kGoalCheckEvery - s.next_tick() % kGoalCheckEvery);
      for (const auto& [id, goal] : registry.faction_goals) {
        if (!met_at.contains(id) && goal_met(s.world(), goal, area)) met_at[id] = s.next_tick();
      }
      if (s.next_tick() % kFigureEvery == 0) {
        const GameWorld& w = s.world();
        std::cout << "  " << s.next_tick() << ", " << stored_food(w, kFaction, area) << ", " << loose_food(w, area)
                  << ", " << plants(w, area) << "\n";
      }
      ASSERT_EQ(pawns_alive(s.world()), kFactionColonists)
          << "seed " << seed << ": " << ::testing::PrintToString(s.lines_with("[death]"));
    }
    std::cout << "faction, seed " << seed << ": goal met at tick\n";
    for (const auto& [id, tick] : met_at) std::cout << "  " << id << ": " << tick << "\n";
    for (const auto& [id, goal] : registry.faction_goals) {
      EXPECT_TRUE(met_at.contains(id)) << "seed " << seed << ": goal " << id << " not met by tick " << kGoalDeadline;
    }
  }
}

}  // namespace bundled_content_test
}  // namespace ormela::content
