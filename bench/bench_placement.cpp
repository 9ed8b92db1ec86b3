// The placement search of a faction that has no room left: a 4 x 4 zone on a map of water (no
// position fits), on maps of 500 x 500 and 1,000 x 1,000 cells. The first search tries every
// position of the map; the next ones, while the map stays as it is, answer from the remembered miss.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "faction/placement.hpp"
#include "world/game_world.hpp"

namespace ormela::bench {
namespace {

constexpr std::string_view kArea = "bench_map";
constexpr std::uint32_t kZoneSide = 4;

// A side x side map of water.
std::unique_ptr<world::GameWorld> sea_world(std::uint32_t side) {
  auto world = std::make_unique<world::GameWorld>(registry::Registry{}, world::Events{});
  world->cartographer.create_map(kArea, side, side);
  world->cartographer.set_tiles(
      kArea, std::vector<std::vector<TileKind>>(side, std::vector<TileKind>(side, TileKind::Water)));
  return world;
}

world::Rect search(const world::GameWorld& world, std::uint32_t side) {
  const std::vector<world::Rect> excluded;
  const auto anchor = static_cast<std::int32_t>(side / 2);
  return faction::find_clear_rect(world, kArea, anchor, anchor, kZoneSide, kZoneSide, excluded, std::nullopt);
}

// The first search on a map: every position tried.
void BM_FailingPlacementFirstSearch(benchmark::State& state) {
  const auto side = static_cast<std::uint32_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<world::GameWorld> world = sea_world(side);
    state.ResumeTiming();
    benchmark::DoNotOptimize(search(*world, side));
    state.PauseTiming();
    world.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FailingPlacementFirstSearch)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same search asked again (a directive that keeps failing, every planning pass).
void BM_FailingPlacementRepeated(benchmark::State& state) {
  const auto side = static_cast<std::uint32_t>(state.range(0));
  const std::unique_ptr<world::GameWorld> world = sea_world(side);
  benchmark::DoNotOptimize(search(*world, side));
  for (auto _ : state) benchmark::DoNotOptimize(search(*world, side));
}
BENCHMARK(BM_FailingPlacementRepeated)->Arg(500)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ormela::bench

BENCHMARK_MAIN();
