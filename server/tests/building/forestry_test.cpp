#include "building/forestry.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <set>
#include <vector>

#include "orders/actions.hpp"
#include "world/queries.hpp"
#include "../orders/orders_fixture.hpp"

namespace ormela::building {
namespace forestry_test {

using namespace world::testing;
using world::pack_cell;
using Cells = std::set<I32Pair>;

// The cells of the owner's plantings in the area.
Cells planting_cells(GameWorld& world) {
  Cells out;
  world.ecs.each<BeingPlanted, Position>([&](Entity, const BeingPlanted&, const Position& p) {
    out.insert({p.x, p.y});
  });
  return out;
}

// Non-corridor cells of a w x h plot at (x, y).
Cells pattern(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  Cells out;
  for (std::int32_t r = 0; r < h; ++r) {
    for (std::int32_t c = 0; c < w; ++c) {
      if (r % 3 != 2 && c % 3 != 2) out.insert({x + c, y + r});
    }
  }
  return out;
}

struct Sowing {
  GameWorld world = orders_world();
  Entity faction = world::find_or_create_faction(world, "ana", "ana");

  SowResult sow(const PlotRect& plot, std::uint32_t max, const std::vector<PlotRect>& excluded = {}) {
    SowResult result;
    stderr_of([&] { result = sow_forestry_trees(world, faction, "ana", kArea, plot, "Sapling", max, excluded); });
    return result;
  }
};

TEST(ForestryTest, CorridorCapacity) {
  const std::int64_t big = 2'000'000'000;
  const std::vector<std::tuple<std::int64_t, std::int64_t, std::uint32_t>> cases = {
      {5, 5, 16}, {3, 3, 4},  {6, 6, 16}, {4, 4, 9},  {1, 1, 1},   {2, 7, 10},
      {0, 5, 0},  {5, -1, 0}, {-4, -4, 0}, {3, 1, 2}, {big, 1, 1'333'333'334},
      {big, big, std::numeric_limits<std::uint32_t>::max()}};
  for (const auto& [w, h, expected] : cases) {
    EXPECT_EQ(corridor_capacity(w, h), expected) << w << " x " << h;
  }
  for (const std::int64_t i : {0, 1, 3, 4, 6}) EXPECT_FALSE(is_corridor_tile(i)) << i;
  for (const std::int64_t i : {2, 5, 8}) EXPECT_TRUE(is_corridor_tile(i)) << i;
}

TEST(ForestryTest, SowsRowByRowFromTheTopLeftBlockUpToTheMaximum) {
  Sowing s;
  const SowResult r = s.sow({1, 2, 5, 5}, 3);
  EXPECT_EQ(r.occupied, 3u);
  EXPECT_EQ(r.planted, 3u);
  EXPECT_EQ(planting_cells(s.world), (Cells{{1, 2}, {2, 2}, {4, 2}}));
  for (const Entity e : s.world.ecs.collect<BeingPlanted>()) {
    EXPECT_EQ(s.world.ecs.get<Owner>(e)->id, "ana");
  }

  // The next call starts from what is there and fills the rest of the pattern.
  const SowResult more = s.sow({1, 2, 5, 5}, 100);
  EXPECT_EQ(more.occupied, 16u);
  EXPECT_EQ(more.planted, 13u);
  EXPECT_EQ(planting_cells(s.world), pattern(1, 2, 5, 5));
}

TEST(ForestryTest, ASixBySixPlotOffersSixteenCells) {
  Sowing s;
  const SowResult r = s.sow({0, 0, 6, 6}, 100);
  EXPECT_EQ(r.planted, 16u);
  EXPECT_EQ(planting_cells(s.world), pattern(0, 0, 6, 6));
}

TEST(ForestryTest, AFullPlotGetsNothingMore) {
  Sowing s;
  s.sow({0, 0, 5, 5}, 16);
  const std::size_t before = s.world.ecs.size();
  const SowResult r = s.sow({0, 0, 5, 5}, 16);
  EXPECT_EQ(r.occupied, 16u);
  EXPECT_EQ(r.planted, 0u);
  EXPECT_EQ(s.world.ecs.size(), before);
}

TEST(ForestryTest, OccupancyCountsOnlyTheOwnersPlantsAndPlantingsInsideThePlot) {
  Sowing s;
  GameWorld& w = s.world;
  const Entity grown = place(w, "Sapling", 0, 0, "ana");  // a plant of the owner: it has Growable
  ASSERT_TRUE(w.ecs.has<Growable>(grown));
  place(w, "Sapling", 0, 0, "ana");                       // a second one on the same cell
  place(w, "Sapling", 1, 0, "bob");                       // another owner's plant
  place(w, "Sapling", 3, 0);                              // nobody's plant
  place(w, "Rock", 4, 0, "ana");                          // owned, but neither plant nor planting
  place(w, "Sapling", 5, 0, "ana");                       // outside the plot
  place(w, "Sapling", 1, 1, "ana", "elsewhere");          // another area
  stderr_of([&] { orders::create_planting(w, s.faction, kArea, "Sapling", 1, 1); });

  const PlotOccupancy occ = forestry_plot_occupancy(w, "ana", kArea, {0, 0, 5, 5});
  EXPECT_EQ(occ.count, 3u);
  EXPECT_EQ(occ.cells, (CellSet{pack_cell(0, 0), pack_cell(1, 1)}));

  // The other owner's plant on (1, 0) is no obstacle of its own; the plain cells around it are sown.
  const SowResult r = s.sow({0, 0, 5, 5}, 6);
  EXPECT_EQ(r.occupied, 6u);
  EXPECT_EQ(r.planted, 3u);
  EXPECT_EQ(planting_cells(w), (Cells{{1, 1}, {1, 0}, {3, 0}, {4, 0}}));
}

// The plain answer: a walk of the whole store for the owner's growing plants and plantings on the
// plot's cells.
PlotOccupancy plain_occupancy(const GameWorld& w, std::string_view owner, std::string_view area, const PlotRect& plot) {
  PlotOccupancy out;
  w.ecs.each<Position>([&](Entity e, const Position& pos) {
    if (pos.area != area || (!w.ecs.has<Growable>(e) && !w.ecs.has<BeingPlanted>(e))) return;
    if (!owned_by(w, e, owner)) return;
    const auto& [x, y, width, height] = plot;
    if (pos.x < x || pos.y < y || pos.x >= std::int64_t{x} + width || pos.y >= std::int64_t{y} + height) return;
    out.cells.insert(pack_cell(pos.x, pos.y));
    ++out.count;
  });
  return out;
}

// Small plots among many plants read the plot's cells, large ones the area's plants: both count
// what a walk of the store counts, through plants spawned, moved, taken to other areas, cut down,
// harvested and sown between questions.
TEST(ForestryTest, OccupancyMatchesAPlainWalkOfTheStoreThroughRandomChanges) {
  std::mt19937 random(53);
  const auto between = [&random](std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(random);
  };
  Sowing s;
  GameWorld& w = s.world;
  w.cartographer.create_map("elsewhere", kMapSide, kMapSide);
  const std::vector<std::optional<std::string_view>> owners = {"ana", "ana", "bob", std::nullopt};
  const auto cell = [&between] { return static_cast<std::int32_t>(between(0, kMapSide - 1)); };
  const std::vector<PlotRect> plots = {{0, 0, 1, 1},         {2, 3, 3, 3},       {0, 0, 6, 6},
                                       {0, 0, kMapSide, kMapSide}, {-4, -4, 9, 9}, {-70000, -70000, 0xFFFFFFFFu, 0xFFFFFFFFu},
                                       {5, 5, 0, 7},         {20, 20, 4, 4}};
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (int i = 0; i < 8; ++i) {
      place(w, between(0, 3) == 0 ? "Rock" : "Sapling", cell(), cell(), owners[static_cast<std::size_t>(between(0, 3))],
            between(0, 4) == 0 ? "elsewhere" : kArea);
    }
    stderr_of([&] { orders::create_planting(w, s.faction, kArea, "Sapling", cell(), cell()); });
    std::vector<Entity> placed;
    w.ecs.each<Position>([&](Entity e, const Position&) { placed.push_back(e); });
    for (const Entity e : placed) {
      switch (between(0, 9)) {
        case 0: w.set_position(e, Position{cell(), cell(), std::string(kArea)}); break;
        case 1: w.set_position(e, Position{cell(), cell(), "elsewhere"}); break;
        case 2: w.ecs.remove<Growable>(e); break;
        case 3: w.remove_entity_now(e); break;
        default: break;
      }
    }
    for (const PlotRect& plot : plots) {
      for (const std::string_view area : {kArea, std::string_view("elsewhere"), std::string_view("nowhere")}) {
        const PlotOccupancy expected = plain_occupancy(w, "ana", area, plot);
        const PlotOccupancy held = forestry_plot_occupancy(w, "ana", area, plot);
        EXPECT_EQ(held.count, expected.count) << area << " " << std::get<0>(plot) << "," << std::get<1>(plot);
        EXPECT_EQ(held.cells, expected.cells) << area;
      }
    }
  }
}

TEST(ForestryTest, BlockingCellsAndExcludedRectanglesAreNeverPlanted) {
  Sowing s;
  s.world.cartographer.set_blocking(kArea, 0, 0, true);
  s.world.cartographer.set_tile(kArea, 1, 0, TileKind::Water);
  const SowResult r = s.sow({0, 0, 5, 5}, 100, {{3, 3, 2, 2}, {3, 0, 1, 1}});
  EXPECT_EQ(r.planted, 16u - 2u - 4u - 1u);
  Cells expected = pattern(0, 0, 5, 5);
  for (const I32Pair& cell : std::vector<I32Pair>{{0, 0}, {1, 0}, {3, 3}, {4, 3}, {3, 4}, {4, 4}, {3, 0}}) {
    expected.erase(cell);
  }
  EXPECT_EQ(planting_cells(s.world), expected);
}

TEST(ForestryTest, RefusedPlantingsOnlySkipTheirCell) {
  Sowing s;
  SowResult r;
  stderr_of([&] { r = sow_forestry_trees(s.world, s.faction, "ana", kArea, {0, 0, 5, 5}, "Bench", 4, {}); });
  EXPECT_EQ(r.occupied, 0u);
  EXPECT_EQ(r.planted, 0u);
  EXPECT_EQ(s.world.ecs.count<EntityType>(), 0u);
}

// Walking the cells off the map would take years here, so finishing at all is part of the test.
TEST(ForestryTest, HugePlotsOnlyVisitTheirPartInsideTheMap) {
  const std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const std::uint32_t kHuge = 2'000'000'000;
  struct Case {
    PlotRect plot;
    Cells expected;
  };
  // Indices count from the plot's own corner, so a plot starting off the map keeps its phase.
  const std::int32_t off = -1'000'000'000;  // off % 3 == -1, so map column 0 is plot index 1e9
  Cells shifted;
  for (std::int32_t y = 0; y < static_cast<std::int32_t>(kMapSide); ++y) {
    for (std::int32_t x = 0; x < static_cast<std::int32_t>(kMapSide); ++x) {
      if ((x - off) % 3 != 2 && (y - off) % 3 != 2) shifted.insert({x, y});
    }
  }
  const std::vector<Case> cases = {
      {{0, 0, kHuge, kHuge}, pattern(0, 0, kMapSide, kMapSide)},
      {{off, off, kHuge, kHuge}, shifted},
      {{kMax - 5, 0, kHuge, kHuge}, {}},
      {{0, kMax, kHuge, kHuge}, {}},
      {{std::numeric_limits<std::int32_t>::min(), 0, kHuge, kHuge}, {}},
      {{5, 5, std::numeric_limits<std::uint32_t>::max(), 2}, pattern(5, 5, 7, 2)},
  };
  for (const Case& c : cases) {
    Sowing s;
    const SowResult r = s.sow(c.plot, std::numeric_limits<std::uint32_t>::max());
    EXPECT_EQ(r.planted, c.expected.size());
    EXPECT_EQ(planting_cells(s.world), c.expected);
  }
  // A zone on an area without a map plants nothing.
  Sowing s;
  SowResult r;
  stderr_of([&] { r = sow_forestry_trees(s.world, s.faction, "ana", "nowhere", {0, 0, kHuge, kHuge}, "Sapling", 9, {}); });
  EXPECT_EQ(r.planted, 0u);
}

}  // namespace forestry_test
}  // namespace ormela::building
