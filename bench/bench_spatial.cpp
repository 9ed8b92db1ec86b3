// Spatial questions in a crowded area: the 3 x 3 neighbourhood lookups of a put-down (a merge
// partner on a cell, whether a cell takes an item), a forestry plot's occupancy, and listing the
// area for a client. The area holds 4,000 entities (or 1,000, to show how the cost grows) on a
// 100 x 100 map, and nine other areas hold as many again, so the store is ten times the area.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "building/forestry.hpp"
#include "items/item_stack.hpp"
#include "views/serialize.hpp"
#include "world/game_world.hpp"

namespace ormela::world {
namespace {

constexpr std::int32_t kMapSide = 100;
constexpr int kOtherAreas = 9;
constexpr std::string_view kArea = "map_bench";
constexpr std::uint32_t kStackMax = 50;

// `count` stacks of logs spread over the map (every cell holds zero, one or two), half of them
// with room left; the same again in each of the other areas.
std::unique_ptr<GameWorld> crowded_world(int count) {
  auto world = std::make_unique<GameWorld>(registry::Registry{}, Events{});
  const auto fill = [&](const std::string& area) {
    world->cartographer.create_map(area, kMapSide, kMapSide);
    for (int i = 0; i < count; ++i) {
      const std::int32_t cell = (i * 7919) % (kMapSide * kMapSide);
      const std::uint32_t held = i % 2 == 0 ? kStackMax : kStackMax / 2;
      world->spawn_raw(Position{cell % kMapSide, cell / kMapSide, area}, EntityType("Log"), ItemStack{held, kStackMax},
                       Render{1, 1, 1, 1, 2}, Name{"Log", "Log", ""}, Haulable{});
    }
  };
  fill(std::string(kArea));
  for (int a = 0; a < kOtherAreas; ++a) fill("map_other_" + std::to_string(a));
  world->dirty.clear();
  return world;
}

// The cells the lookups visit, in a fixed scatter over the map.
std::int32_t probe(std::uint64_t i) { return static_cast<std::int32_t>((i * 37) % kMapSide); }

// Runs `look(x, y)` once an iteration on the next cell of the scatter; `y_shift` sets the rows
// apart from the columns.
template <class Look>
void on_scattered_cells(benchmark::State& state, std::uint64_t y_shift, Look look) {
  std::uint64_t i = 0;
  for (auto _ : state) {
    const std::int32_t x = probe(i);
    const std::int32_t y = probe(i + y_shift);
    ++i;
    look(x, y);
  }
}

// One merge-partner lookup on a cell (a 3 x 3 gather of candidates, then the cell's partner).
void BM_NeighbourhoodMergePartner(benchmark::State& state) {
  auto world = crowded_world(static_cast<int>(state.range(0)));
  const EntityType log("Log");
  on_scattered_cells(state, 11, [&](std::int32_t x, std::int32_t y) {
    benchmark::DoNotOptimize(items::find_merge_partner_with_room(*world, kArea, x, y, log, kStackMax, std::nullopt));
  });
}
BENCHMARK(BM_NeighbourhoodMergePartner)->Arg(1'000)->Arg(4'000)->Unit(benchmark::kMicrosecond);

// Whether a cell takes ten logs (occupancy, then the cell's stacks).
void BM_NeighbourhoodDropCheck(benchmark::State& state) {
  auto world = crowded_world(static_cast<int>(state.range(0)));
  const EntityType log("Log");
  on_scattered_cells(state, 5, [&](std::int32_t x, std::int32_t y) {
    benchmark::DoNotOptimize(items::tile_accepts_item_for_drop(*world, kArea, x, y, log, 10, kStackMax, std::nullopt));
  });
}
BENCHMARK(BM_NeighbourhoodDropCheck)->Arg(1'000)->Arg(4'000)->Unit(benchmark::kMicrosecond);

// The plants a faction holds in a 6 x 6 forestry plot.
void BM_PlotOccupancy(benchmark::State& state) {
  auto world = crowded_world(static_cast<int>(state.range(0)));
  on_scattered_cells(state, 3, [&](std::int32_t x, std::int32_t y) {
    benchmark::DoNotOptimize(building::forestry_plot_occupancy(*world, "ann", kArea, PlotRect{x, y, 6, 6}));
  });
}
BENCHMARK(BM_PlotOccupancy)->Arg(1'000)->Arg(4'000)->Unit(benchmark::kMicrosecond);

// The client view of the whole area, in store order.
void BM_AreaListing(benchmark::State& state) {
  auto world = crowded_world(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::vector<SerializedEntity> views = views::serialize_entities_in_area(*world, kArea);
    benchmark::DoNotOptimize(views.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AreaListing)->Arg(1'000)->Arg(4'000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ormela::world

BENCHMARK_MAIN();
