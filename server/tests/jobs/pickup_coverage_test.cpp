/*
 * Checks which tiles a workshop may fetch its ingredients from: a flood outward from its footprint
 * when it has a radius, or the stockpiles of its owner when it has none. Tests build a small
 * world, ask for the coverage and turn the result into an ordered set of (area, x, y), so neither
 * hash order nor packed cells matter to the comparison. For the flood, one drawing supplies both
 * the blocking cells and the expected tiles. Maps have to be created before cells are blocked or
 * portals linked on them.
 */
#include "jobs/pickup_coverage.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "world/game_world.hpp"

namespace ormela::jobs {
namespace pickup_coverage_test {

using world::Entity;

using world::GameWorld;
using TileList = std::set<std::tuple<std::string, std::int32_t, std::int32_t>>;

// Unpacks each cell key back into coordinates and tags it with its area, so that equal x and y on
// two maps stay distinct.
TileList listed(const jobs::TileSet& tiles) {
  TileList out;
  for (const auto& [area, cells] : tiles) {
    for (const std::uint64_t cell : cells) {
      const auto [x, y] = world::unpack_cell(cell);
      out.emplace(area, x, y);
    }
  }
  return out;
}

// Draws a map row by row: '.' free, '#' blocking; 'o' free and 'W' (a workshop cell) and '@'
// (blocking) are expected in the coverage. Answers the expected tiles.
TileList draw(GameWorld& world, const std::string& area, const std::vector<std::string>& rows) {
  TileList expected;
  // The width comes from the first row, so there must be at least one row and all rows should be
  // equally long.
  world.cartographer.create_map(area, static_cast<std::uint32_t>(rows.front().size()),
                                static_cast<std::uint32_t>(rows.size()));
  for (std::int32_t y = 0; y < static_cast<std::int32_t>(rows.size()); ++y) {
    for (std::int32_t x = 0; x < static_cast<std::int32_t>(rows[y].size()); ++x) {
      const char c = rows[y][x];
      // '@' passes both tests: it blocks and is still expected, which is how a workshop standing
      // on a blocking cell is drawn.
      if (c == '#' || c == '@') world.cartographer.set_blocking(area, x, y, true);
      if (c == 'o' || c == 'W' || c == '@') expected.emplace(area, x, y);
    }
  }
  return expected;
}

// A step may go diagonally and costs one, so radius 2 from (3, 3) covers the 5 by 5 square around
// it. With a single wall at (2, 2), the cell (1, 2) is still reached from (3, 2) by way of (2, 1).
// With (2, 1) and (2, 3) blocked too, two steps end at (2, 0) or (2, 4) and column 1 stays out.
TEST(PickupCoverageTest, TheFloodCoversWhatTheRadiusReachesAroundBlockingCellsAndThroughPortals) {
  struct Case {
    const char* name;
    std::vector<std::string> map_a;
    std::vector<std::string> map_b;  // empty: no second map
    I32Pair origin;
    U32Pair size;
    std::uint32_t radius;
  };
  // Every case with map_b has a portal from (3, 1) of map_a to (1, 1) of map_b.
  const std::vector<Case> cases = {
      {"the budget is reached",
       {".......", ".ooooo.", ".ooooo.", ".ooWoo.", ".ooooo.", ".ooooo.", "......."}, {}, {3, 3}, {1, 1}, 2},
      {"every cell of a 2 by 2 footprint is a seed",
       {"oooo..", "oWWo..", "oWWo..", "oooo..", "......"}, {}, {1, 1}, {2, 2}, 1},
      {"two diagonal steps past a wall", {".ooooo.", ".ooooo.", ".o#Woo.", ".ooooo.", ".ooooo."}, {}, {3, 2}, {1, 1}, 2},
      {"a wall with its diagonals is not passed", {"..oooo.", "..#ooo.", "..#Woo.", "..#ooo.", "..oooo."}, {},
       {3, 2}, {1, 1}, 2},
      {"a blocking seed is covered and expanded", {".....", ".ooo.", ".o@o.", ".ooo.", "....."}, {}, {2, 2}, {1, 1}, 1},
      {"a portal end carries the budget it was reached with to the far side",
       {"ooooo..", "oWooo..", "ooooo.."}, {"ooo..", "ooo..", "ooo.."}, {1, 1}, {1, 1}, 3},
      {"a blocking far end is passed through but not covered",
       {"ooooo..", "oWooo..", "ooooo.."}, {"ooo..", "o#o..", "ooo.."}, {1, 1}, {1, 1}, 3},
      {"a blocking near end is never entered",
       {"ooooo..", "oWo#o..", "ooooo.."}, {".....", ".....", "....."}, {1, 1}, {1, 1}, 3},
      {"a zero radius covers the footprint and what its portal ends lead to",
       {".......", ".W.....", "......."}, {}, {1, 1}, {1, 1}, 0},
  };
  for (const Case& c : cases) {
    GameWorld world(registry::Registry{}, world::Events{});
    TileList expected = draw(world, "map_a", c.map_a);
    if (!c.map_b.empty()) {
      const TileList far = draw(world, "map_b", c.map_b);
      expected.insert(far.begin(), far.end());
      // Crossing costs nothing: from (1, 1) with radius 3 the near end is two steps away, so one
      // step is left at the far end and covers the 3 by 3 block around it. Linked only once both
      // maps are drawn.
      world.cartographer.add_portal("map_a", {3, 1}, "map_b", {1, 1});
    }
    // All cells of the footprint start with the full budget. A 2 by 2 workshop at (1, 1) with
    // radius 1 therefore covers columns and rows 0 to 3, where a single seed would stop at 2.
    const Entity workshop = world.spawn_raw(Position{c.origin.first, c.origin.second, "map_a"},
                                            Size{c.size.first, c.size.second}, Workshop{"Bench", 1, c.radius})
                                .first;
    EXPECT_EQ(listed(workshop_pickup_coverage(world, workshop, c.radius)), expected) << c.name;
  }
}

// Tile (1, 1) of map_a is the first end of one edge and the second end of the other, so both
// directions are indexed. Comparing vectors pins the order of the edges. The far ends list only
// map_a and not each other, since an exit is a single hop.
TEST(PickupCoverageTest, PortalExitsLeadBothWaysToEveryOtherEndInEdgeOrder) {
  const std::vector<world::PortalEdge> edges = {
      {"map_a", {1, 1}, "map_b", {2, 2}},
      {"map_c", {0, 0}, "map_a", {1, 1}},
  };
  const PortalExits exits = build_portal_exits(edges);
  EXPECT_EQ(exits.at("map_a").at(world::pack_cell(1, 1)),
            (std::vector<Tile>{{"map_b", 2, 2}, {"map_c", 0, 0}}));
  EXPECT_EQ(exits.at("map_b").at(world::pack_cell(2, 2)), (std::vector<Tile>{{"map_a", 1, 1}}));
  EXPECT_EQ(exits.at("map_c").at(world::pack_cell(0, 0)), (std::vector<Tile>{{"map_a", 1, 1}}));
}

TEST(PickupCoverageTest, WithoutARadiusTheStockpilesOfTheWorkshopsOwnerCount) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> radius;  // none: no `Workshop`
    std::optional<std::string> workshop_owner;
    bool workshop_placed;
    TileList expected;
  };
  // The stockpile at (0, 0) is 2 wide and 1 high, which gives these two cells. Ana's harvest zone
  // and her stockpile of zero width must add nothing.
  const TileList ana = {{"map_a", 0, 0}, {"map_a", 1, 0}};
  const std::vector<Case> cases = {
      {"a workshop of ana: her stockpiles", 0, "ana", true, ana},
      {"a workshop of bo: his stockpile, on another map", 0, "bo", true, {{"map_b", 5, 5}}},
      {"nobody's: only stockpiles of the empty id", std::nullopt, std::nullopt, true, {{"map_a", 7, 7}}},
      {"a radius without position: nothing, stockpiles unasked", 2, "ana", false, {}},
  };
  for (const Case& c : cases) {
    GameWorld world(registry::Registry{}, world::Events{});
    world.cartographer.create_map("map_a", 20, 20);
    world.cartographer.create_map("map_b", 20, 20);
    const auto zone = [&](ZoneType type, const char* area, std::int32_t x, std::int32_t y, std::uint32_t w,
                          std::optional<std::string> owner) {
      const Entity e = world.spawn_raw(Position{x, y, area}, Zone{type, w, 1, false}).first;
      // A zone without an Owner differs from one with an owner: the one at (8, 8) is expected in
      // no case, not even for the workshop that nobody owns.
      if (owner) world.ecs.insert(e, Owner{*owner});
    };
    zone(ZoneType::Stockpile, "map_a", 0, 0, 2, "ana");
    zone(ZoneType::Stockpile, "map_b", 5, 5, 1, "bo");
    zone(ZoneType::Stockpile, "map_a", 7, 7, 1, "");
    zone(ZoneType::Stockpile, "map_a", 8, 8, 1, std::nullopt);
    zone(ZoneType::Harvest, "map_a", 3, 3, 1, "ana");
    zone(ZoneType::Stockpile, "map_a", 9, 9, 0, "ana");

    const Entity workshop = world.spawn_raw(WorkshopState{}).first;
    // Position, radius and owner are added separately so that each can be absent. With a radius of
    // 2 but no position the flood has nowhere to start, and the result must be empty instead of
    // falling back on ana's stockpiles.
    if (c.workshop_placed) world.set_position(workshop, Position{15, 15, "map_a"});
    if (c.radius) world.ecs.insert(workshop, Workshop{"Bench", 1, *c.radius});
    if (c.workshop_owner) world.ecs.insert(workshop, Owner{*c.workshop_owner});
    EXPECT_EQ(listed(craft_pickup_whitelist(world, workshop)), c.expected) << c.name;
  }
}

// The coverage reads the owner's own stockpiles, kept as zones are made, given away and removed.
TEST(PickupCoverageTest, StockpileCoverageFollowsTheOwnersZonesAsTheyChange) {
  GameWorld world(registry::Registry{}, world::Events{});
  world.cartographer.create_map("map_a", 20, 20);
  const auto stockpile = [&](std::int32_t x, const char* owner) {
    const Entity e = world.spawn_raw(Position{x, 0, "map_a"}, Zone{ZoneType::Stockpile, 1, 1, false}).first;
    world.ecs.insert(e, Owner{owner});
    return e;
  };
  const Entity given = stockpile(0, "ana");
  const Entity removed = stockpile(2, "ana");
  stockpile(3, "ana");
  stockpile(4, "bo");
  // Inserting over an existing Owner replaces it, so the zone at x = 0 must leave ana's coverage
  // and join bo's beside his own at x = 4. With x = 2 removed, ana keeps only x = 3.
  world.ecs.insert(given, Owner{"bo"});
  world.remove_entity_now(removed);
  EXPECT_EQ(listed(owned_stockpile_coverage(world, "ana")), (TileList{{"map_a", 3, 0}}));
  EXPECT_EQ(listed(owned_stockpile_coverage(world, "bo")), (TileList{{"map_a", 0, 0}, {"map_a", 4, 0}}));
}

// Only stockpile cells on the map count: a zone far larger than its map covers the map once, and
// overlapping zones add each cell once.
TEST(PickupCoverageTest, StockpileCoverageIsClippedToTheMap) {
  GameWorld world(registry::Registry{}, world::Events{});
  world.cartographer.create_map("map_a", 4, 3);
  const auto stockpile = [&](const char* area, std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h) {
    const Entity e = world.spawn_raw(Position{x, y, area}, Zone{ZoneType::Stockpile, w, h, false}).first;
    world.ecs.insert(e, Owner{"ana"});
  };
  constexpr std::uint32_t kHuge = 65535;
  // Spans -30000 to 35534 on both axes, so the whole 4 by 3 map lies inside it. The negative start
  // must be clipped to 0.
  stockpile("map_a", -30000, -30000, kHuge, kHuge);
  // Each of these has over four billion cells, so the zone has to be cut to the map before its
  // cells are walked or the test would not finish in reasonable time. Clipped, each leaves x 1 to
  // 3 and y 1 to 2, six cells already covered by the first zone.
  for (int i = 0; i < 50; ++i) stockpile("map_a", 1, 1, kHuge, kHuge);
  stockpile("map_a", 10, 10, 5, 5);         // wholly off the map
  stockpile("no_map", 0, 0, kHuge, kHuge);  // an area without a map has no cells
  TileList expected;
  for (std::int32_t y = 0; y < 3; ++y) {
    for (std::int32_t x = 0; x < 4; ++x) expected.emplace("map_a", x, y);
  }
  EXPECT_EQ(listed(owned_stockpile_coverage(world, "ana")), expected);
}

}  // namespace pickup_coverage_test
}  // namespace ormela::jobs
