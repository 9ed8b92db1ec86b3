#include "faction/placement.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "world/game_world.hpp"

namespace ormela::faction {
namespace placement_test {

using world::Entity;
using world::Rect;
using world::GameWorld;

constexpr std::int32_t kI32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::string_view kArea = "map_a";

struct Map {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool all_water = false;
  std::vector<std::pair<std::int32_t, std::int32_t>> water = {};  // single water cells
};

GameWorld world_with(const std::optional<Map>& map) {
  GameWorld world(registry::Registry{}, world::Events{});
  if (!map) return world;
  world.cartographer.create_map(kArea, map->width, map->height);
  if (map->all_water) {
    world.cartographer.set_tiles(
        kArea, std::vector<std::vector<TileKind>>(map->height, std::vector<TileKind>(map->width, TileKind::Water)));
  }
  for (const auto& [x, y] : map->water) world.cartographer.set_tile(kArea, x, y, TileKind::Water);
  return world;
}

struct SearchCase {
  std::string name;
  std::optional<Map> map;  // none: the area has no map
  std::int32_t anchor_x;
  std::int32_t anchor_y;
  std::uint32_t w;
  std::uint32_t h;
  std::vector<Rect> excluded;
  std::optional<Rect> bounding;
  Rect expected;
  bool fits;  // whether the answer is a free place or the clamped fallback
};

TEST(FindClearRectTest, WorkedExamples) {
  const Map island{48, 36};
  const Map sea{48, 36, true};
  const std::vector<SearchCase> cases = {
      {"the anchor itself when free", island, 24, 18, 4, 4, {}, std::nullopt, {24, 18, 4, 4}, true},
      // Every rect within distance 3 of the anchor overlaps the zone: the first cell of ring 4.
      {"around an excluded zone", island, 24, 18, 4, 4, {{24, 18, 4, 4}}, std::nullopt, {20, 14, 4, 4}, true},
      {"kept inside the map at its corner", island, 46, 34, 4, 4, {}, std::nullopt, {44, 32, 4, 4}, true},
      // Ring 1 is walked top row, then left and right of each middle row, then the bottom row.
      {"left cell of a middle row before its right cell", Map{48, 36, false, {{10, 10}, {9, 9}, {10, 9}, {11, 9}}},
       10, 10, 1, 1, {}, std::nullopt, {9, 10, 1, 1}, true},
      {"bottom row after the middle rows", Map{48, 36, false, {{10, 10}, {9, 9}, {10, 9}, {11, 9}, {9, 10}, {11, 10}}},
       10, 10, 1, 1, {}, std::nullopt, {9, 11, 1, 1}, true},
      {"nothing fits: the anchor clamped", sea, 47, 35, 5, 5, {}, std::nullopt, {43, 31, 5, 5}, false},
      {"as wide as the map: no full scan, x from 0", sea, 30, 10, 48, 4, {}, std::nullopt, {0, 10, 48, 4}, false},
      {"an area without a map blocks everywhere", std::nullopt, 60, -5, 4, 4, {}, std::nullopt, {44, 0, 4, 4}, false},
      {"a map too small for the rect", Map{3, 3}, 1, 1, 4, 4, {}, std::nullopt, {0, 0, 4, 4}, false},
      {"a bounding rect smaller than the rect", island, 10, 10, 4, 4, {}, Rect{10, 10, 3, 3}, {10, 10, 4, 4}, false},
      {"inside a bounding rect away from the anchor", island, 0, 0, 4, 4, {}, Rect{5, 5, 6, 6}, {5, 5, 4, 4}, true},
      // The rings stop at the map's size; the full scan reaches the map from far away.
      {"an anchor far off the map: the full scan", Map{10, 10, false, {{0, 0}, {1, 0}, {2, 0}}}, -500, -500, 2, 2,
       {}, std::nullopt, {3, 0, 2, 2}, true},
      {"an anchor at the edge of the coordinate range", island, kI32Max, kI32Max, 4, 4, {}, std::nullopt,
       {0, 0, 4, 4}, true},
      {"an empty rect fits at the anchor", island, 5, 6, 0, 3, {}, std::nullopt, {5, 6, 0, 3}, true},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    const GameWorld world = world_with(c.map);
    const Rect found = find_clear_rect(world, kArea, c.anchor_x, c.anchor_y, c.w, c.h, c.excluded, c.bounding);
    EXPECT_EQ(found, c.expected);
    EXPECT_EQ(rect_fits_placement(world, kArea, found, c.bounding, c.excluded), c.fits);
  }
}

// A 6 x 6 map whose cell (3, 3) is marked blocked: every 4 x 4 position covers it, every 2 x 2
// position but a few does not.
GameWorld world_without_room_for_four() {
  GameWorld world = world_with(Map{6, 6});
  world.cartographer.set_blocking(kArea, 3, 3, true);
  return world;
}

std::size_t misses_now(const GameWorld& world) {
  const world::AreaCells* cells = world.cartographer.area_cells(kArea);
  return cells->placement_misses.size(cells->map_version);
}

TEST(FindClearRectTest, AFailedSearchIsRememberedUntilTheMapChanges) {
  GameWorld world = world_without_room_for_four();
  const std::vector<Rect> none;
  EXPECT_EQ(find_clear_rect(world, kArea, 0, 0, 4, 4, none, std::nullopt), (Rect{0, 0, 4, 4}));
  EXPECT_EQ(misses_now(world), 1U);

  // Asked again from other anchors, the answer is what a search would give: the anchor clamped.
  EXPECT_EQ(find_clear_rect(world, kArea, 5, 1, 4, 4, none, std::nullopt), (Rect{2, 1, 4, 4}));
  EXPECT_EQ(find_clear_rect(world, kArea, -900, 900, 4, 4, none, std::nullopt), (Rect{0, 2, 4, 4}));
  EXPECT_EQ(misses_now(world), 1U);
  // A size that fits is searched as before and found.
  EXPECT_EQ(find_clear_rect(world, kArea, 3, 3, 2, 2, none, std::nullopt), (Rect{4, 2, 2, 2}));
  // Other excluded rects are another search, which fails too and is remembered on its own.
  EXPECT_EQ(find_clear_rect(world, kArea, 0, 0, 4, 4, {{0, 0, 1, 1}}, std::nullopt), (Rect{0, 0, 4, 4}));
  EXPECT_EQ(misses_now(world), 2U);

  // The blocker goes: the map changes, and the place is found again.
  world.cartographer.set_blocking(kArea, 3, 3, false);
  EXPECT_EQ(misses_now(world), 0U);
  const Rect found = find_clear_rect(world, kArea, 5, 1, 4, 4, none, std::nullopt);
  EXPECT_EQ(found, (Rect{2, 0, 4, 4}));
  EXPECT_TRUE(rect_fits_placement(world, kArea, found, std::nullopt, none));
}

// A remembered miss is trusted: the search is not run again while the map version stays.
TEST(FindClearRectTest, ARememberedMissAnswersWithoutSearching) {
  GameWorld world = world_with(Map{6, 6, false, {{0, 0}}});
  const std::vector<Rect> none;
  const world::AreaCells* cells = world.cartographer.area_cells(kArea);
  cells->placement_misses.record(cells->map_version, world::PlacementMisses::Search{2, 2, none, std::nullopt, {}});
  // A search would find (1, 0); the remembered miss answers with the anchor clamped.
  EXPECT_EQ(find_clear_rect(world, kArea, 0, 0, 2, 2, none, std::nullopt), (Rect{0, 0, 2, 2}));

  world.cartographer.set_tile(kArea, 5, 5, TileKind::Water);
  EXPECT_EQ(find_clear_rect(world, kArea, 0, 0, 2, 2, none, std::nullopt), (Rect{1, 0, 2, 2}));
}

// Only a search that tried every position is remembered: a full-width rectangle from an anchor far
// off the map tries only the positions the rings reach.
TEST(FindClearRectTest, ASearchThatMissedPositionsIsNotRemembered) {
  GameWorld world = world_with(Map{6, 6});
  world.cartographer.set_blocking(kArea, 0, 0, true);
  const std::vector<Rect> none;
  // Rows 1.. are free, but from y = -20 the rings (up to distance 6) reach no row of the map.
  EXPECT_EQ(find_clear_rect(world, kArea, 0, -20, 6, 2, none, std::nullopt), (Rect{0, 0, 6, 2}));
  EXPECT_EQ(misses_now(world), 0U);
  EXPECT_EQ(find_clear_rect(world, kArea, 0, 0, 6, 2, none, std::nullopt), (Rect{0, 1, 6, 2}));
}

TEST(RectFitsPlacementTest, EachRuleRefuses) {
  GameWorld world = world_with(Map{10, 8, false, {{3, 3}}});
  world.cartographer.set_blocking(kArea, 6, 1, true);
  struct Case {
    std::string name;
    std::int64_t x, y, w, h;
    std::vector<Rect> excluded;
    std::optional<Rect> bounding;
    bool fits;
    std::vector<I32Pair> openings = {};
  };
  const std::vector<Case> cases = {
      {"free cells", 0, 0, 3, 3, {}, std::nullopt, true},
      {"a door below it on the map", 0, 5, 3, 2, {}, std::nullopt, true, {{1, 2}}},
      {"a door below it past the bottom edge", 0, 6, 3, 2, {}, std::nullopt, false, {{1, 2}}},
      {"a portal left of it past the left edge", 0, 0, 2, 2, {}, std::nullopt, false, {{-1, 0}}},
      {"a door on it and a portal past the right edge", 7, 0, 3, 2, {}, std::nullopt, false, {{0, 1}, {3, 0}}},
      {"an opening on a blocked cell (only the map's edge counts)", 3, 1, 2, 1, {}, std::nullopt, true, {{3, 0}}},
      {"the whole map but its blocking cells", 0, 0, 10, 8, {}, std::nullopt, false},
      {"a water cell", 2, 2, 2, 2, {}, std::nullopt, false},
      {"a blocked cell", 5, 0, 2, 2, {}, std::nullopt, false},
      {"left of the map", -1, 0, 2, 2, {}, std::nullopt, false},
      {"past the right edge", 9, 0, 2, 1, {}, std::nullopt, false},
      {"past the bottom edge", 0, 7, 1, 2, {}, std::nullopt, false},
      {"an excluded rect", 0, 4, 3, 3, {{2, 6, 1, 1}}, std::nullopt, false},
      {"an excluded rect beside it", 0, 4, 3, 3, {{3, 4, 1, 1}}, std::nullopt, true},
      {"outside the bounding rect", 0, 4, 3, 3, {}, Rect{0, 4, 3, 2}, false},
      {"inside the bounding rect", 0, 4, 3, 3, {}, Rect{0, 4, 3, 3}, true},
      {"an empty rect on the map's far edge", 10, 8, 0, 0, {}, std::nullopt, true},
      {"a huge rect", 0, 0, std::int64_t{1} << 40, 1, {}, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rect_fits_placement(world, kArea, c.x, c.y, c.w, c.h, c.bounding, c.excluded, c.openings), c.fits);
  }
}

TEST(MapBoundsTest, MapSizeOrTheIslandSize) {
  const GameWorld world = world_with(Map{10, 8});
  EXPECT_EQ(map_bounds(world, kArea), (MapBounds{10, 8}));
  EXPECT_EQ(map_bounds(world, "nowhere"), (MapBounds{48, 36}));
}

TEST(FactionOwnedZoneTest, FirstOwnedZoneOfTheTypeInTheArea) {
  GameWorld world = world_with(Map{20, 20});
  const Entity ann = world::find_or_create_faction(world, "ann", "ann");
  const Entity bob = world::find_or_create_faction(world, "bob", "bob");
  world::spawn_zone(world, kArea, 0, 0, 2, 2, ZoneType::Stockpile, false, bob);
  world::spawn_zone(world, "elsewhere", 0, 0, 2, 2, ZoneType::Stockpile, false, ann);
  world::spawn_zone(world, kArea, 1, 1, 3, 3, ZoneType::Harvest, false, ann);
  const Entity first = world::spawn_zone(world, kArea, 5, 6, 2, 3, ZoneType::Stockpile, false, ann);
  world::spawn_zone(world, kArea, 9, 9, 4, 4, ZoneType::Stockpile, false, ann);

  const auto found = faction_owned_zone(world, "ann", kArea, ZoneType::Stockpile);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->first, world.get_string_id(first).value());
  EXPECT_EQ(found->second, (Rect{5, 6, 2, 3}));
  EXPECT_EQ(faction_owned_zone(world, "ann", kArea, ZoneType::Forestry), std::nullopt);
  EXPECT_EQ(faction_owned_zone(world, "cid", kArea, ZoneType::Stockpile), std::nullopt);
}

}  // namespace placement_test
}  // namespace ormela::faction
