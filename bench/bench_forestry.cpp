// Forestry sowing: one pass of a zone over a grass island that takes its full count of plantings
// (eight planting sites spawned, dressed and logged), for a zone the size of the map and for a zone
// of 2,000,000,000 x 2,000,000,000 cells laid over it. Both walk only the map's cells, so both take
// about the same time. Every pass starts from a fresh island (built with the timer paused), so each
// timed pass does the planting work; `planted` shows how many sites a pass made.
//
// BM_ForestryPassNothingToPlant: one pass of the forestry zone system (its zone tick read
// included) on that island where nothing can be planted: the owner's 127 tiny Harvest zones and
// one island-wide Harvest zone keep their cells, under 128 island-wide Forestry zones that replant.
// Every cell of every sowing plot is tested against the other zones on every pass (about ten
// million rectangle tests when they were tested one by one). The aim: at most 1 ms per pass.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "world/faction_ownership.hpp"
#include "utils/log.hpp"
#include "building/forestry.hpp"
#include "systems/zones.hpp"
#include "world/game_world.hpp"
#include "world/spawn.hpp"

namespace ormela::world {
namespace {

constexpr std::uint32_t kIslandSide = 48;  // a generated island
constexpr std::uint32_t kForestryLimit = 8;
constexpr int kRepetitions = 5;
constexpr std::int32_t kTinyHarvestZones = 127;
constexpr std::int32_t kReplantingZones = 128;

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

void BM_ForestryPassNothingToPlant(benchmark::State& state) {
  utils::start_background_log_writer();
  std::optional<GameWorld> world;
  build_grass_island(world);
  const Entity faction = world::find_or_create_faction(*world, "bench", "bench");
  for (std::int32_t i = 0; i < kTinyHarvestZones; ++i) {
    const std::int32_t at = i % static_cast<std::int32_t>(kIslandSide);
    world::spawn_zone(*world, "map_bench", at, at, 1, 1, ZoneType::Harvest, false, faction);
  }
  world::spawn_zone(*world, "map_bench", 0, 0, kIslandSide, kIslandSide, ZoneType::Harvest, false, faction);
  for (std::int32_t i = 0; i < kReplantingZones; ++i) {
    world::spawn_zone(*world, "map_bench", 0, 0, kIslandSide, kIslandSide, ZoneType::Forestry, true, faction);
  }
  systems::ZoneTick tick;
  for (auto _ : state) {
    systems::read_zone_tick(*world, nullptr, tick);
    systems::forestry_zone_system(*world, tick);
  }
  state.counters["sites"] = static_cast<double>(world->ecs.collect<BeingPlanted>().size());
}
BENCHMARK(BM_ForestryPassNothingToPlant)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ormela::world

BENCHMARK_MAIN();
