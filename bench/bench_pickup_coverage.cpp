// Workshop pickup coverage: what one crafting search pays for the tiles it may take inputs from.
// A workshop with the largest pickup radius a player can set floods about 10,000 cells of a map
// dotted with blocking cells, with a portal to a second map inside its reach; a workshop without
// radius covers its owner's stockpiles, among 100 players with 256 stockpiles each on maps of their
// own (aim: the cost of the owner's zones alone, whatever the other players hold).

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
constexpr std::int32_t kPlayers = 100;
constexpr std::int32_t kZonesPerPlayer = 256;  // the most one player may place
constexpr std::uint32_t kPlayerMapSide = 96;
constexpr std::uint32_t kStockpileSide = 5;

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

// Times the workshop's pickup coverage and reports how many cells it covers.
void time_pickup_whitelist(benchmark::State& state, const GameWorld& world, Entity workshop) {
  std::size_t tiles = 0;
  for (auto _ : state) {
    const jobs::TileSet covered = jobs::craft_pickup_whitelist(world, workshop);
    tiles = 0;
    for (const auto& [area, cells] : covered) tiles += cells.size();
    benchmark::DoNotOptimize(tiles);
  }
  state.counters["tiles"] = static_cast<double>(tiles);
}

void BM_WorkshopFlood(benchmark::State& state) {
  GameWorld world = dotted_world();
  const auto radius = static_cast<std::uint32_t>(state.range(0));
  const Entity workshop =
      world.spawn_raw(Position{kCentre, kCentre, "map_a"}, Size{2, 2}, Workshop{"Bench", 1, radius}, WorkshopState{})
          .first;
  time_pickup_whitelist(state, world, workshop);
}
BENCHMARK(BM_WorkshopFlood)->Arg(3)->Arg(kLargestRadius)->Unit(benchmark::kMicrosecond);

void BM_StockpilesAmongPlayers(benchmark::State& state) {
  GameWorld world(registry::Registry{}, world::Events{});
  const auto players = static_cast<std::int32_t>(state.range(0));
  constexpr auto kSpread = static_cast<std::int32_t>(kPlayerMapSide - kStockpileSide);
  for (std::int32_t p = 0; p < players; ++p) {
    const std::string owner = "owner_" + std::to_string(p);
    const std::string area = "map_" + owner;
    world.cartographer.create_map(area, kPlayerMapSide, kPlayerMapSide);
    for (std::int32_t i = 0; i < kZonesPerPlayer; ++i) {
      world.spawn_raw(Position{(i * 7) % kSpread, (i * 11) % kSpread, area},
                      Zone{ZoneType::Stockpile, kStockpileSide, kStockpileSide, false}, Owner{owner});
    }
  }
  const Entity workshop = world.spawn_raw(Position{kCentre, kCentre, "map_owner_0"}, Workshop{"Bench", 1, 0},
                                          WorkshopState{}, Owner{"owner_0"})
                              .first;
  time_pickup_whitelist(state, world, workshop);
}
BENCHMARK(BM_StockpilesAmongPlayers)->Arg(1)->Arg(kPlayers)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ormela::systems

BENCHMARK_MAIN();
