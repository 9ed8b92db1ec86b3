#include "world/persistence/derived_state.hpp"

#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "world/footprint_marks.hpp"
#include "world_fixture.hpp"
#include "../../support/changed_entities.hpp"

namespace ormela::world::persistence {
namespace derived_state_test {

using test::add;
using test::bare_world;
using world::Entity;
using Cells = std::set<std::pair<std::int32_t, std::int32_t>>;

Cells blocked(const world::GameWorld& world, std::string_view area) {
  Cells out;
  if (const world::CellSet* cells = world.cartographer.blocked_cells(area)) {
    for (const std::uint64_t key : *cells) out.insert(world::unpack_cell(key));
  }
  return out;
}

std::map<std::pair<std::int32_t, std::int32_t>, std::uint32_t> costs(const world::GameWorld& world,
                                                                     std::string_view area) {
  std::map<std::pair<std::int32_t, std::int32_t>, std::uint32_t> out;
  if (const auto* cells = world.cartographer.movement_costs_in(area)) {
    for (const auto& [key, cost] : *cells) out[world::unpack_cell(key)] = cost;
  }
  return out;
}

TEST(DerivedStateTest, FootprintsBlockAndCostTheirCellsOnTheMap) {
  world::GameWorld world = bare_world();
  world.cartographer.create_map("a", 20, 10);
  world.cartographer.create_map("b", 20, 10);
  world.cartographer.create_map("huge", 4, 3);
  add(world, "house", Blocking{}, Position{10, 4, "a"}, Size{3, 2});
  add(world, "rock", Blocking{}, Position{1, 1, "a"});
  add(world, "flat", Blocking{}, Position{5, 5, "a"}, Size{0, 4});
  add(world, "tall", Blocking{}, Position{7, 7, "a"}, Size{1, 2147483648u});
  add(world, "nowhere", Blocking{});
  add(world, "edge", Blocking{}, Position{19, 9, "a"}, Size{3, 3});  // clipped to the map
  // Overlapping costs keep the larger, in either order.
  add(world, "mud3", MovementCost{3}, Position{0, 0, "b"}, Size{2, 1});
  add(world, "mud5", MovementCost{5}, Position{1, 0, "b"}, Size{2, 1});
  add(world, "mud5b", MovementCost{5}, Position{0, 5, "b"}, Size{2, 1});
  add(world, "mud3b", MovementCost{3}, Position{1, 5, "b"}, Size{2, 1});
  add(world, "free", MovementCost{0}, Position{9, 9, "b"});
  // A damaged size costs no more than its map.
  add(world, "giant", Blocking{}, Position{-2000000000, -2000000000, "huge"}, Size{2100000000u, 2100000000u});

  rebuild_derived_state(world);
  EXPECT_EQ(blocked(world, "a"), (Cells{{10, 4}, {11, 4}, {12, 4}, {10, 5}, {11, 5}, {12, 5}, {1, 1}, {19, 9}}));
  EXPECT_EQ(costs(world, "b"), (decltype(costs(world, "b")){{{0, 0}, 3}, {{1, 0}, 5}, {{2, 0}, 5}, {{0, 5}, 5},
                                                             {{1, 5}, 5}, {{2, 5}, 3}, {{9, 9}, 0}}));
  EXPECT_EQ(blocked(world, "huge").size(), 12u);
  EXPECT_TRUE(blocked(world, "b").empty());
}

// After a load, a small entity leaving a cell that a large footprint also covers (not at the
// large one's own corner) leaves the cell blocked or costly: the rebuild made the live world look
// far enough for the large footprint.
TEST(DerivedStateTest, ACellLeftByOneFootprintKeepsTheMarkOfALargerOneAfterALoad) {
  constexpr std::uint32_t kLargeCost = 6;
  constexpr std::uint32_t kSmallCost = 2;
  const Position large_at{2, 2, "a"};
  const Position small_at{4, 3, "a"};  // the large one's right column
  for (const bool blocking : {true, false}) {
    SCOPED_TRACE(blocking ? "blocking" : "movement cost");
    world::GameWorld world = bare_world();
    world.cartographer.create_map("a", 10, 10);
    Entity small;
    if (blocking) {
      add(world, "large", Blocking{}, large_at, Size{3, 3});
      small = add(world, "small", Blocking{}, small_at);
    } else {
      add(world, "large", MovementCost{kLargeCost}, large_at, Size{3, 3});
      small = add(world, "small", MovementCost{kSmallCost}, small_at);
    }
    rebuild_derived_state(world);
    const Cells blocked_before = blocked(world, "a");
    const auto costs_before = costs(world, "a");

    if (blocking) {
      world::refresh_footprint_blocks(world, small_at, U32Pair{1, 1}, small);
      EXPECT_TRUE(world.cartographer.is_marked_blocked("a", small_at.x, small_at.y));
    } else {
      world::refresh_footprint_costs(world, small_at, U32Pair{1, 1}, small);
      EXPECT_EQ(world.cartographer.movement_cost_at("a", small_at.x, small_at.y), kLargeCost);
    }
    EXPECT_EQ(blocked(world, "a"), blocked_before);
    EXPECT_EQ(costs(world, "a"), costs_before);
  }
}

TEST(DerivedStateTest, PortalEndsAndLinks) {
  world::GameWorld world = bare_world();
  world::Cartographer& carto = world.cartographer;
  carto.create_map("a", 10, 10);
  carto.create_map("b", 10, 10);
  carto.set_display_name("b", "  Bob's Hall \t");
  // A saved edge whose portals are gone: it stays, and its ends are cleared of what stands there.
  carto.add_portal("a", {1, 1}, "b", {2, 2});
  add(world, "wall", Blocking{}, MovementCost{4}, Position{0, 0, "a"}, Size{3, 3});
  add(world, "mud", MovementCost{4}, Position{2, 2, "b"});
  // A linked pair, both open, whose edge the snapshot lacks: it comes back, its ends keep their marks.
  add(world, "door-a", Position{5, 5, "a"}, Blocking{}, PortalLink{true}, Teleporter{"b", 6, 6, "stale"});
  add(world, "door-b", Position{6, 6, "b"}, PortalLink{true}, Teleporter{"a", 5, 5, "stale"});
  // A linked pair closed on one side, whose edge was saved: the edge goes.
  carto.add_portal("a", {8, 8}, "b", {8, 8});
  add(world, "gate-a", Position{8, 8, "a"}, PortalLink{true}, Teleporter{"b", 8, 8, "x"});
  add(world, "gate-b", Position{8, 8, "b"}, PortalLink{false}, Teleporter{"a", 8, 8, "x"});
  // An unlinked teleporter keeps its label; one to an area without a map is named after the area.
  add(world, "sign", Position{3, 7, "a"}, Teleporter{"", 0, 0, "Cellar"});
  add(world, "lost", Position{3, 8, "a"}, Teleporter{"map_lost", 0, 0, "old"});

  rebuild_derived_state(world);
  EXPECT_FALSE(carto.is_marked_blocked("a", 1, 1));
  EXPECT_TRUE(carto.is_marked_blocked("a", 0, 0));
  EXPECT_EQ(carto.movement_cost_at("a", 1, 1), 0u);
  EXPECT_EQ(costs(world, "a").count({1, 1}), 0u);
  EXPECT_EQ(costs(world, "b").count({2, 2}), 0u);
  EXPECT_TRUE(carto.is_marked_blocked("a", 5, 5));
  EXPECT_EQ(carto.portals(), (std::vector<world::PortalEdge>{{"a", {1, 1}, "b", {2, 2}}, {"a", {5, 5}, "b", {6, 6}}}));
  // The closed gate's ends were cleared before the edge went.
  EXPECT_FALSE(carto.is_marked_blocked("a", 8, 8));

  const auto label = [&](const char* id) { return world.ecs.get<Teleporter>(*world.entity_by_id(id))->label; };
  EXPECT_EQ(label("door-a"), "Go to Bob's Hall");
  EXPECT_EQ(label("door-b"), "Go to a");
  EXPECT_EQ(label("sign"), "Cellar");
  EXPECT_EQ(label("lost"), "Go to lost");
}

// Occupancy and the area index are the world's own from the moment an entity is placed; a
// rebuild leaves them as they are, and nothing from before the load survives in them.
TEST(DerivedStateTest, OccupancyIndexAndMarks) {
  world::GameWorld world = bare_world();
  add(world, "stale", Position{1, 1, "stale"});
  world.reset_for_load(0);  // a leftover index entry is dropped
  world.cartographer.create_map("a", 10, 10);
  const Entity log1 = add(world, "log1", Position{2, 2, "a"});
  const Entity log2 = add(world, "log2", Position{2, 2, "a"});
  const Entity pawn = add(world, "pawn", Pawn{}, Position{3, 3, "a"});
  const Entity zone = add(world, "zone", Zone{}, Position{4, 4, "a"}, Size{2, 2});
  const Entity hall = add(world, "hall", Position{6, 6, "a"}, Size{2, 2});
  const Entity far = add(world, "far", Position{0, 0, "unmapped"});
  const Entity faction = add(world, "faction");
  const Entity nameless = world.ecs.spawn();

  rebuild_derived_state(world);
  EXPECT_EQ(world.tile_occupancy_count("a", 2, 2), 2u);
  EXPECT_EQ(world.tile_occupancy_count("a", 3, 3), 0u);
  EXPECT_EQ(world.tile_occupancy_count("a", 4, 4), 0u);
  EXPECT_EQ(world.tile_occupancy_count("a", 6, 6), 1u);
  EXPECT_EQ(world.tile_occupancy_count("a", 7, 7), 0u);
  EXPECT_EQ(world.tile_occupancy_count("unmapped", 0, 0), 1u);
  const auto in_area = [&world](std::string_view area) {
    const std::span<const Entity> listed = world.entities_in_area(area);
    return std::vector<Entity>(listed.begin(), listed.end());
  };
  EXPECT_EQ(in_area("a"), (std::vector<Entity>{log1, log2, pawn, zone, hall}));
  EXPECT_EQ(in_area("unmapped"), (std::vector<Entity>{far}));
  EXPECT_TRUE(in_area("stale").empty());
  EXPECT_EQ(world.tile_occupancy_count("stale", 1, 1), 0u);
  EXPECT_EQ(testing_support::changed_entities(world),
            (std::unordered_set<Entity>{log1, log2, pawn, zone, hall, far, faction, nameless}));
}

}  // namespace derived_state_test
}  // namespace ormela::world::persistence
