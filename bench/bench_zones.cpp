// The zone systems on one generated island holding 1, 100 or 1,000 zones that each cover the whole
// island, as players who stack zones make them: one zone tick (harvest, haul and forestry zone
// systems) per pass. Every pass starts from the same designations (they are taken off again with
// the timer paused), so each timed pass finds and designates the same targets. The aim: 1,000
// zones cost at most ten times what 100 cost, and a zone tick takes at most 5 ms.
//
// BM_ZoneTickIslands: the same zone tick over many islands of a few zones each (a harvest, a haul
// and a forestry zone around the island's middle, loose logs beside them), as in a large world,
// with the zones' areas read on 0 or 3 helper threads beside the caller's.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include <algorithm>
#include <memory>

#include "bench_islands.hpp"
#include "orders/actions.hpp"
#include "world/designation.hpp"
#include "systems/zones.hpp"
#include "utils/log.hpp"
#include "utils/share_workers.hpp"

namespace ormela::bench {
namespace {

constexpr std::uint32_t kColonists = 10;
constexpr std::uint32_t kLooseItems = 200;
constexpr std::uint8_t kSeed = 7;
// The zone types laid down by turns, so every zone system has many zones to read.
constexpr ZoneType kZoneTypes[] = {ZoneType::Harvest, ZoneType::Haul, ZoneType::Forestry};

// Times one zone tick as the pipeline runs it (read once, then the three zone systems) per iteration; the designations they made are cleared untimed,
// so every iteration starts from the same world. Answers how many the last iteration made.
std::size_t time_zone_ticks(benchmark::State& state, world::GameWorld& world, utils::ShareWorkers* workers) {
  std::size_t designated = 0;
  systems::ZoneTick tick;
  for (auto _ : state) {
    systems::read_zone_tick(world, workers, tick);
    systems::harvest_zone_system(world, tick);
    systems::haul_zone_system(world, tick);
    systems::forestry_zone_system(world, tick);
    state.PauseTiming();
    const std::vector<world::Entity> marked = world.ecs.collect<Designated>();
    designated = marked.size();
    for (const world::Entity e : marked) world::clear_designation(world, e);
    state.ResumeTiming();
  }
  return designated;
}

void BM_ZoneTick(benchmark::State& state) {
  utils::start_background_log_writer();
  world::GameWorld world = bundled_world(kSeed);
  const std::string area = found_faction_island(world, "bench", kColonists, false);
  const world::Carte& map = *world.cartographer.get_map(area);
  // Loose logs on the island's free cells, for the haul designations.
  std::uint32_t placed = 0;
  for (std::int32_t y = 0; y < static_cast<std::int32_t>(map.height) && placed < kLooseItems; ++y) {
    for (std::int32_t x = 0; x < static_cast<std::int32_t>(map.width) && placed < kLooseItems; x += 2) {
      if (world.cartographer.is_blocking(area, x, y)) continue;
      world::SpawnContext ctx = world::SpawnContext::at(area, x, y);
      if (world.spawn("Log", std::move(ctx))) ++placed;
    }
  }
  const auto zones = static_cast<std::size_t>(state.range(0));
  for (std::size_t i = 0; i < zones; ++i) {
    const world::Entity faction = world::find_or_create_faction(world, "bench", "bench");
    world::spawn_zone(world, area, 0, 0, map.width, map.height, kZoneTypes[i % std::size(kZoneTypes)], false, faction);
  }
  const std::size_t designated = time_zone_ticks(state, world, nullptr);
  state.counters["zones"] = static_cast<double>(zones);
  state.counters["entities"] = static_cast<double>(world.entities_in_area(area).size());
  state.counters["designated"] = static_cast<double>(designated);
  utils::flush_log();
}
BENCHMARK(BM_ZoneTick)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

constexpr std::uint32_t kIslandColonists = 2;
constexpr std::uint32_t kIslandLooseItems = 12;
constexpr std::uint32_t kIslandZoneSide = 8;

// Loose logs on the free cells of the island's middle rows, up to `count`.
void scatter_logs(world::GameWorld& world, const std::string& area, std::uint32_t count) {
  const world::Carte& map = *world.cartographer.get_map(area);
  const auto middle_x = static_cast<std::int32_t>(map.width / 2);
  const auto middle_y = static_cast<std::int32_t>(map.height / 2);
  std::uint32_t placed = 0;
  for (std::int32_t y = middle_y - 2; y < middle_y + 2 && placed < count; ++y) {
    for (std::int32_t x = std::max(0, middle_x - 8); x < middle_x + 8 && placed < count; ++x) {
      if (world.cartographer.is_blocking(area, x, y)) continue;
      if (world.spawn("Log", world::SpawnContext::at(area, x, y))) ++placed;
    }
  }
}

void BM_ZoneTickIslands(benchmark::State& state) {
  utils::start_background_log_writer();
  world::GameWorld world = bundled_world(kSeed);
  const auto islands = static_cast<std::size_t>(state.range(0));
  for (std::size_t i = 0; i < islands; ++i) {
    const std::string owner = "bench" + std::to_string(i);
    const std::string area = found_faction_island(world, owner, kIslandColonists, false);
    const world::Carte& map = *world.cartographer.get_map(area);
    const world::Entity faction = world::find_or_create_faction(world, owner, owner);
    const auto middle_x = static_cast<std::int32_t>(map.width / 2);
    const auto middle_y = static_cast<std::int32_t>(map.height / 2);
    for (std::size_t k = 0; k < std::size(kZoneTypes); ++k) {
      const auto x = middle_x - static_cast<std::int32_t>(kIslandZoneSide * (k + 1) / 2);
      world::spawn_zone(world, area, std::max(0, x), std::max(0, middle_y - 4), kIslandZoneSide, kIslandZoneSide,
                        kZoneTypes[k], false, faction);
    }
    scatter_logs(world, area, kIslandLooseItems);
  }
  const auto helpers = static_cast<std::size_t>(state.range(1));
  utils::ShareWorkers workers(helpers);
  const std::size_t designated = time_zone_ticks(state, world, &workers);
  state.counters["islands"] = static_cast<double>(islands);
  state.counters["helpers"] = static_cast<double>(helpers);
  state.counters["designated"] = static_cast<double>(designated);
  utils::flush_log();
}
BENCHMARK(BM_ZoneTickIslands)->Args({1000, 0})->Args({1000, 3})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ormela::bench

BENCHMARK_MAIN();
