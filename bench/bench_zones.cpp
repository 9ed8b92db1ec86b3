// The zone systems on one generated island holding 1, 100 or 1,000 zones that each cover the whole
// island, as players who stack zones make them: one zone tick (harvest, haul and forestry zone
// systems) per pass. Every pass starts from the same designations (they are taken off again with
// the timer paused), so each timed pass finds and designates the same targets. The aim: 1,000
// zones cost at most ten times what 100 cost, and a zone tick takes at most 5 ms.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench_islands.hpp"
#include "orders/actions.hpp"
#include "world/designation.hpp"
#include "systems/zones.hpp"
#include "utils/log.hpp"

namespace ormela::bench {
namespace {

constexpr std::uint32_t kColonists = 10;
constexpr std::uint32_t kLooseItems = 200;
constexpr std::uint8_t kSeed = 7;
// The zone types laid down by turns, so every zone system has many zones to read.
constexpr ZoneType kZoneTypes[] = {ZoneType::Harvest, ZoneType::Haul, ZoneType::Forestry};

void BM_ZoneTick(benchmark::State& state) {
  start_background_log_writer();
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
    const world::Entity faction = faction::find_or_create_faction(world, "bench", "bench");
    world::spawn_zone(world, area, 0, 0, map.width, map.height, kZoneTypes[i % std::size(kZoneTypes)], false, faction);
  }
  std::size_t designated = 0;
  for (auto _ : state) {
    systems::harvest_zone_system(world);
    systems::haul_zone_system(world);
    systems::forestry_zone_system(world);
    state.PauseTiming();
    const std::vector<world::Entity> marked = world.ecs.collect<Designated>();
    designated = marked.size();
    for (const world::Entity e : marked) world::clear_designation(world, e);
    state.ResumeTiming();
  }
  state.counters["zones"] = static_cast<double>(zones);
  state.counters["entities"] = static_cast<double>(world.entities_in_area(area).size());
  state.counters["designated"] = static_cast<double>(designated);
  flush_log();
}
BENCHMARK(BM_ZoneTick)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ormela::bench

BENCHMARK_MAIN();
