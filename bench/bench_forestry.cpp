// Forestry sowing: the cost of one pass of a zone over a whole island where nothing can be
// planted (every cell water), for a zone the size of the map and for a zone of 2,000,000,000 x
// 2,000,000,000 cells laid over it. Both walk only the map's cells, so both take about the same
// time.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_content.hpp"
#include "faction/mod.hpp"
#include "building/forestry.hpp"
#include "world/game_world.hpp"

namespace ormela::world {
namespace {

constexpr std::uint32_t kIslandSide = 48;  // a generated island
constexpr std::uint32_t kForestryLimit = 8;

GameWorld drowned_island() {
  EntityDef tree = bench::plain_def("PlantedTree");
  tree.display_name = "Tree";
  tree.plantable = PlantableDef{{}, 10.0, false};
  GameWorld world(bench::registry_of({tree}), events::Events{});
  Carte& map = world.cartographer.create_map("map_bench", kIslandSide, kIslandSide);
  for (auto& row : map.grid) row.assign(row.size(), TileKind::Water);
  return world;
}

void BM_SowZone(benchmark::State& state) {
  GameWorld world = drowned_island();
  const Entity faction = faction::find_or_create_faction(world, "bench", "bench");
  const auto side = static_cast<std::uint32_t>(state.range(0));
  const PlotRect zone{0, 0, side, side};
  for (auto _ : state) {
    const SowResult r = sow_forestry_trees(world, faction, "bench", "map_bench", zone, "PlantedTree", kForestryLimit, {});
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_SowZone)->Arg(kIslandSide)->Arg(2'000'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ormela::world

BENCHMARK_MAIN();
