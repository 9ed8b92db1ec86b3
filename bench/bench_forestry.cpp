// Forestry sowing: one pass of a zone over a grass island that takes its full count of plantings
// (eight planting sites spawned, dressed and logged), for a zone the size of the map and for a zone
// of 2,000,000,000 x 2,000,000,000 cells laid over it. Both walk only the map's cells, so both take
// about the same time. Every pass starts from a fresh island (built with the timer paused), so each
// timed pass does the planting work; `planted` shows how many sites a pass made.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "world/faction_ownership.hpp"
#include "utils/log.hpp"
#include "building/forestry.hpp"
#include "world/game_world.hpp"

namespace ormela::world {
namespace {

constexpr std::uint32_t kIslandSide = 48;  // a generated island
constexpr std::uint32_t kForestryLimit = 8;
constexpr int kRepetitions = 5;

void build_grass_island(std::optional<GameWorld>& world) {
  registry::Registry registry;
  registry::EntityDef tree;
  tree.id = "PlantedTree";
  tree.display_name = "Tree";
  tree.sprite = {1, 1};
  tree.render = {1, 1, 2};
  tree.plantable = registry::PlantableDef{{}, 10.0, false};
  registry.entities.emplace(tree.id, tree);
  world.emplace(std::move(registry), Events{});
  world->cartographer.create_map("map_bench", kIslandSide, kIslandSide);
}

void BM_SowZone(benchmark::State& state) {
  // Log lines go to the writer thread, as in the server.
  utils::start_background_log_writer();
  const auto side = static_cast<std::uint32_t>(state.range(0));
  const PlotRect zone{0, 0, side, side};
  std::uint64_t planted = 0;
  std::optional<GameWorld> world;
  for (auto _ : state) {
    state.PauseTiming();
    world.reset();  // the previous pass's island is torn down untimed
    build_grass_island(world);
    const Entity faction = world::find_or_create_faction(*world, "bench", "bench");
    state.ResumeTiming();
    const building::SowResult r =
        building::sow_forestry_trees(*world, faction, "bench", "map_bench", zone, "PlantedTree", kForestryLimit, {});
    planted += r.planted;
    benchmark::DoNotOptimize(r);
  }
  state.counters["planted"] = benchmark::Counter(static_cast<double>(planted), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SowZone)
    ->Arg(kIslandSide)
    ->Arg(2'000'000'000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace ormela::world

BENCHMARK_MAIN();
