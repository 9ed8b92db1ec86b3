#include "faction/sensors.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "world/game_world.hpp"

namespace ormela::faction {
namespace sensors_test {

using world::Entity;
using world::GameWorld;

constexpr std::string_view kArea = "map_a";

// ann's stockpiles at (0, 0, 4, 4) and (10, 0, 2, 2); bob's at (20, 0, 4, 4); ann's stockpile in
// another area; ann's harvest zone at (0, 10, 4, 4).
struct StockpileWorld {
  StockpileWorld() : world(registry::Registry{}, world::Events{}) {
    world.cartographer.create_map(kArea, 30, 20);
    ann = world::find_or_create_faction(world, "ann", "ann");
    const Entity bob = world::find_or_create_faction(world, "bob", "bob");
    world::spawn_zone(world, kArea, 0, 0, 4, 4, ZoneType::Stockpile, false, ann);
    world::spawn_zone(world, kArea, 10, 0, 2, 2, ZoneType::Stockpile, false, ann);
    world::spawn_zone(world, kArea, 20, 0, 4, 4, ZoneType::Stockpile, false, bob);
    world::spawn_zone(world, "map_b", 0, 0, 4, 4, ZoneType::Stockpile, false, ann);
    world::spawn_zone(world, kArea, 0, 10, 4, 4, ZoneType::Harvest, false, ann);
  }
  // An item of that kind lying at the cell: a stack of `count` units, or a loose thing without a
  // stack when count is none.
  void item(std::string_view area, std::int32_t x, std::int32_t y, std::string_view kind, bool edible,
            std::optional<std::uint32_t> count) {
    const Entity e = world.spawn_raw(Position{x, y, std::string(area)}, EntityType(std::string(kind))).first;
    if (edible) world.ecs.insert(e, Edible{1.0});
    if (count) world.ecs.insert(e, ItemStack{*count, 10});
  }
  GameWorld world;
  Entity ann;
};

TEST(StockpileCountTest, CountsUnitsOfMatchingItemsInTheFactionsOwnStockpiles) {
  StockpileWorld s;
  s.item(kArea, 1, 1, "Berry", true, 7);       // a stack of 7
  s.item(kArea, 3, 3, "Apple", true, std::nullopt);  // no stack: 1
  s.item(kArea, 10, 1, "Berry", true, 2);      // the second stockpile
  s.item(kArea, 2, 1, "Log", false, 5);        // not edible
  s.item(kArea, 4, 1, "Berry", true, 9);       // just outside
  s.item(kArea, 20, 0, "Berry", true, 9);      // bob's stockpile
  s.item("map_b", 1, 1, "Berry", true, 9);     // ann's stockpile in another area
  s.item(kArea, 1, 11, "Berry", true, 9);      // ann's harvest zone

  struct Case {
    std::string owner;
    std::string filter;
    std::uint32_t expected;
  };
  const std::vector<Case> cases = {
      {"ann", "Edible", 7 + 1 + 2},
      {"ann", "Berry", 7 + 2},
      {"ann", "Log", 5},
      {"ann", "Stone", 0},
      {"bob", "Edible", 9},
      {"cid", "Edible", 0},  // no stockpile at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.owner + " " + c.filter);
    EXPECT_EQ(count_items_in_faction_stockpiles(s.world, c.owner, kArea, c.filter), c.expected);
  }
}

// Stockpiles of one faction may overlap; what lies where they do is still one item. A stockpile
// without cells holds nothing.
TEST(StockpileCountTest, AnItemWhereTwoOfTheFactionsStockpilesOverlapCountsOnce) {
  StockpileWorld s;
  world::spawn_zone(s.world, kArea, 1, 1, 3, 3, ZoneType::Stockpile, false, s.ann);
  world::spawn_zone(s.world, kArea, 2, 2, 0, 5, ZoneType::Stockpile, false, s.ann);
  s.item(kArea, 1, 1, "Berry", true, 7);  // in both of the overlapping ones
  s.item(kArea, 0, 0, "Berry", true, 2);  // in the first only
  s.item(kArea, 5, 5, "Berry", true, 4);  // in neither
  EXPECT_EQ(count_items_in_faction_stockpiles(s.world, "ann", kArea, "Berry"), 7u + 2u);
  EXPECT_EQ(faction_stockpile_rects(s.world, "ann", kArea).size(), 4u);
}

// However many stockpiles overlap, and however far past the map they reach, each item counts once.
TEST(StockpileCountTest, ManyOverlappingStockpilesLargerThanTheMapCountEachItemOnce) {
  StockpileWorld s;
  for (int i = 0; i < 1000; ++i) {
    world::spawn_zone(s.world, kArea, -100, -100, 65535, 65535, ZoneType::Stockpile, false, s.ann);
  }
  s.item(kArea, 1, 1, "Berry", true, 7);
  s.item(kArea, 29, 19, "Berry", true, 2);
  s.item(kArea, 15, 10, "Log", false, 4);
  s.item("map_b", 1, 1, "Berry", true, 9);  // another area
  EXPECT_EQ(count_items_in_faction_stockpiles(s.world, "ann", kArea, "Berry"), 7u + 2u);
  EXPECT_EQ(count_items_in_faction_stockpiles(s.world, "ann", kArea, "Log"), 4u);
}

TEST(StockpileCountTest, SaturatesAtTheLargestCount) {
  StockpileWorld s;
  s.item(kArea, 1, 1, "Berry", true, 0xFFFF'FFF0u);
  s.item(kArea, 2, 1, "Berry", true, 0xFFFF'FFF0u);
  EXPECT_EQ(count_items_in_faction_stockpiles(s.world, "ann", kArea, "Berry"), 0xFFFF'FFFFu);
}

// The count against a plain one over the area's whole entity set, for few and many stockpiles,
// few and many matching items, while items come and go, move, change kind and stop being edible
// and stockpiles are added: every question asked of the same world again after it changed.
TEST(StockpileCountTest, EqualsACountOverTheWholeAreaThroughRandomChanges) {
  StockpileWorld s;
  GameWorld& world = s.world;
  const std::vector<std::string> kinds = {"Berry", "Log", "Plank"};
  std::mt19937 rng(5);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const auto random_kind = [&] { return kinds[static_cast<std::size_t>(pick(static_cast<int>(kinds.size())))]; };
  // Every cell on the map: a stockpile may reach past it, no item lies off it.
  const auto random_position = [&] { return Position{pick(30), pick(20), std::string(pick(5) == 0 ? "map_b" : kArea)}; };
  const auto plain_count = [&](std::string_view owner, std::string_view filter) {
    const std::vector<world::Rect> rects = faction_stockpile_rects(world, owner, kArea);
    std::uint64_t count = 0;
    for (const Entity e : world.entities_in_area(kArea)) {
      const Position* pos = world.ecs.get<Position>(e);
      if (!item_matches_filter(world, e, filter) || !world::tile_in_any_rect(pos->x, pos->y, rects)) continue;
      const ItemStack* stack = world.ecs.get<ItemStack>(e);
      count += stack != nullptr ? stack->count : 1;
    }
    return static_cast<std::uint32_t>(count);
  };

  std::vector<Entity> items;
  std::uint64_t counted = 0;
  for (int round = 0; round < 80; ++round) {
    // Rounds of many items and rounds of few, so that both ways of reading them are taken.
    const int steps = round % 4 == 0 ? 120 : 6;
    for (int step = 0; step < steps; ++step) {
      const int what = pick(7);
      if (what < 2 || items.empty()) {
        const Entity e = world.spawn_raw(random_position(), EntityType(random_kind())).first;
        if (pick(2) == 0) world.ecs.insert(e, Edible{1.0});
        if (pick(3) != 0) world.ecs.insert(e, ItemStack{static_cast<std::uint32_t>(1 + pick(9)), 10});
        items.push_back(e);
        continue;
      }
      const std::size_t i = static_cast<std::size_t>(pick(static_cast<int>(items.size())));
      switch (what) {
        case 2:
          world.set_position(items[i], random_position());
          break;
        case 3:
          world.ecs.insert(items[i], EntityType(random_kind()));
          world.ecs.remove<Edible>(items[i]);
          break;
        case 4:
          world.clear_position(items[i]);  // picked up
          break;
        default:
          world.remove_entity_now(items[i]);
          items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
          break;
      }
    }
    if (round % 10 == 9) {
      // A stockpile more: past four of them, the stockpiles' cells are worked out once.
      const std::uint32_t w = static_cast<std::uint32_t>(1 + pick(12));
      const std::uint32_t h = static_cast<std::uint32_t>(1 + pick(12));
      world::spawn_zone(world, kArea, pick(34) - 2, pick(24) - 2, w, h, ZoneType::Stockpile, false, s.ann);
    }
    for (const std::string_view owner : {"ann", "bob"}) {
      for (const std::string_view filter : {"Edible", "Berry", "Log", "Plank", "Stone"}) {
        const std::uint32_t expected = plain_count(owner, filter);
        EXPECT_EQ(count_items_in_faction_stockpiles(world, owner, kArea, filter), expected)
            << "round " << round << ", " << owner << ", " << filter;
        counted += expected;
      }
    }
  }
  EXPECT_GT(counted, 1000u) << "the stockpiles hold items";
}

TEST(RunSensorTest, KindsDefaultsAndTargets) {
  StockpileWorld s;
  s.item(kArea, 1, 1, "Berry", true, 3);
  s.world.spawn_raw(Position{15, 15, std::string(kArea)}, EntityType(std::string("Workbench")), Owner{"ann"});
  s.world.spawn_raw(Position{17, 15, std::string(kArea)}, EntityType(std::string("Workbench")), Owner{"bob"});

  struct Case {
    std::string name;
    registry::SensorDef sensor;
    SensorResult expected;
  };
  const std::vector<Case> cases = {
      {"stockpile count without item counts edibles", {"stockpile_count", std::nullopt, std::nullopt, 3}, {3, true}},
      {"stockpile count below its target", {"stockpile_count", "Berry", std::nullopt, 4}, {3, false}},
      {"built count of the faction's own", {"built_count", std::nullopt, "Workbench", 1}, {1, true}},
      {"built count without building", {"built_count", std::nullopt, std::nullopt, 1}, {0, false}},
      {"a target of 0 is always met", {"built_count", std::nullopt, "Cabin", 0}, {0, true}},
      {"an unknown kind measures nothing", {"enemy_count", std::nullopt, std::nullopt, 0}, {0, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_sensor(s.world, "ann", kArea, c.sensor), c.expected);
  }
}

TEST(RunSensorsTest, GateModesCombineTheResults) {
  StockpileWorld s;
  const registry::SensorDef met{"built_count", std::nullopt, std::nullopt, 0};
  const registry::SensorDef unmet{"built_count", std::nullopt, "Workbench", 1};
  struct Case {
    std::optional<std::string> gate_mode;
    std::vector<registry::SensorDef> sensors;
    bool satisfied;
  };
  const std::vector<Case> cases = {
      {"any", {unmet, met}, true},       {"any", {unmet, unmet}, false}, {std::nullopt, {unmet, met}, false},
      {std::nullopt, {met, met}, true}, {"all", {met, unmet}, false},   {"ANY", {unmet, met}, false},
      {"either", {unmet, met}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gate_mode.value_or("(none)"));
    registry::DirectiveDef directive;
    directive.kind = "ensure_build";
    directive.gate_mode = c.gate_mode;
    directive.sensors = c.sensors;
    const std::optional<CombinedSensorResult> result = run_sensors(s.world, "ann", kArea, directive);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->satisfied, c.satisfied);
    EXPECT_EQ(result->results.size(), c.sensors.size());
  }
  registry::DirectiveDef bare;
  bare.kind = "ensure_build";
  EXPECT_EQ(run_sensors(s.world, "ann", kArea, bare), std::nullopt);
}

}  // namespace sensors_test
}  // namespace ormela::faction
