// Workshop pickup coverage: what one crafting search pays for the tiles it may take inputs from.
// A workshop with the largest pickup radius a player can set floods about 10,000 cells of a map
// dotted with blocking cells, with a portal to a second map inside its reach; a workshop without
// radius unites the stockpiles of two owners among many zones.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "jobs/pickup_coverage.hpp"
#include "world/game_world.hpp"

namespace ormela::systems {
namespace {

using world::Entity;
using world::GameWorld;

constexpr std::uint32_t kMapSide = 160;
constexpr std::uint32_t kLargestRadius = 50;  // the most a player's radius order sets
constexpr std::int32_t kCentre = 80;
constexpr std::int32_t kBlockEvery = 7;       // one cell in seven blocks, in a diagonal pattern
constexpr std::int32_t kZoneCount = 200;

GameWorld dotted_world() {
  GameWorld world(registry::Registry{}, world::Events{});
  world.cartographer.create_map("map_a", kMapSide, kMapSide);
  world.cartographer.create_map("map_b", kMapSide, kMapSide);
  for (std::int32_t y = 0; y < static_cast<std::int32_t>(kMapSide); ++y) {
    for (std::int32_t x = 0; x < static_cast<std::int32_t>(kMapSide); ++x) {
      if ((x + 3 * y) % kBlockEvery == 0) world.cartographer.set_blocking("map_a", x, y, true);
    }
  }
  world.cartographer.add_portal("map_a", {kCentre + 20, kCentre + 1}, "map_b", {10, 10});
  return world;
}

void BM_WorkshopFlood(benchmark::State& state) {
  GameWorld world = dotted_world();
  const auto radius = static_cast<std::uint32_t>(state.range(0));
  const Entity workshop =
      world.spawn_raw(Position{kCentre, kCentre, "map_a"}, Size{2, 2}, Workshop{"Bench", 1, radius}, WorkshopState{})
          .first;
  const Entity pawn = world.spawn_raw(Position{kCentre - 5, kCentre, "map_a"}, Pawn{}).first;
  std::size_t tiles = 0;
  for (auto _ : state) {
    const jobs::TileSet covered = jobs::craft_pickup_whitelist(world, workshop, pawn);
    tiles = 0;
    for (const auto& [area, cells] : covered) tiles += cells.size();
    benchmark::DoNotOptimize(tiles);
  }
  state.counters["tiles"] = static_cast<double>(tiles);
}
BENCHMARK(BM_WorkshopFlood)->Arg(3)->Arg(kLargestRadius)->Unit(benchmark::kMicrosecond);

void BM_StockpileUnion(benchmark::State& state) {
  GameWorld world = dotted_world();
  for (std::int32_t i = 0; i < kZoneCount; ++i) {
    const Entity zone = world.spawn_raw(Position{(i * 7) % 150, (i * 11) % 150, "map_a"},
                                        Zone{ZoneType::Stockpile, 5, 5, false})
                            .first;
    world.ecs.insert(zone, Owner{"owner_" + std::to_string(i % 20)});
  }
  const Entity workshop =
      world.spawn_raw(Position{kCentre, kCentre, "map_a"}, Workshop{"Bench", 1, 0}, WorkshopState{}, Owner{"owner_1"})
          .first;
  const Entity pawn = world.spawn_raw(Position{kCentre - 5, kCentre, "map_a"}, Pawn{}, Owner{"owner_2"}).first;
  for (auto _ : state) benchmark::DoNotOptimize(jobs::craft_pickup_whitelist(world, workshop, pawn));
}
BENCHMARK(BM_StockpileUnion)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ormela::systems

BENCHMARK_MAIN();
