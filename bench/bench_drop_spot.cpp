// The stockpile search of a hauling pawn, in a world of four portal-joined areas of 100 x 100
// cells holding 20,000 items and 160 zones (8 of them stockpiles): when the nearest stockpile has a
// free cell, and when the nearest one is full (25 cells of another kind) and the next one is tried.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "jobs/drop_spot.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs {
namespace {

using world::Entity;
using world::GameWorld;

constexpr int kAreas = 4;
constexpr std::int32_t kSide = 100;
constexpr int kItemsPerArea = 5'000;
constexpr int kZonesPerArea = 40;

std::string area_of(int n) { return "map_" + std::to_string(n); }

struct Yard {
  std::unique_ptr<GameWorld> world = std::make_unique<GameWorld>(registry::Registry{}, world::Events{});
  Entity pawn;

  explicit Yard(bool nearest_full) {
    for (int a = 0; a < kAreas; ++a) world->cartographer.create_map(area_of(a), kSide, kSide);
    for (int a = 1; a < kAreas; ++a) world->cartographer.add_portal(area_of(a - 1), {0, 0}, area_of(a), {0, 0});
    for (int a = 0; a < kAreas; ++a) {
      // Items on the left half, zones on the right.
      for (int i = 0; i < kItemsPerArea; ++i) {
        world->spawn_raw(Position{(i * 7) % (kSide / 2), (i * 13) % kSide, area_of(a)}, EntityType("Berry"),
                         ItemStack{1, 10});
      }
      for (int z = 0; z < kZonesPerArea - 2; ++z) {
        world->spawn_raw(Position{kSide / 2 + (z % 8) * 6, (z / 8) * 20, area_of(a)}, Zone{ZoneType::Harvest, 5, 5, false});
      }
      world->spawn_raw(Position{60, 60, area_of(a)}, Zone{ZoneType::Stockpile, 5, 5, false});
      world->spawn_raw(Position{80, 80, area_of(a)}, Zone{ZoneType::Stockpile, 5, 5, false});
    }
    if (nearest_full) {
      for (std::int32_t y = 60; y < 65; ++y) {
        for (std::int32_t x = 60; x < 65; ++x) world->spawn_raw(Position{x, y, area_of(0)}, EntityType("Stone"), ItemStack{1, 10});
      }
    }
    pawn = world->spawn_raw(Position{58, 58, area_of(0)}, Pawn{}, Inventory{{}, 4}).first;
    const auto [log, id] = world->create_entity(EntityType("Log"), ItemStack{3, 10});
    world->ecs.get<Inventory>(pawn)->items.push_back(id);
  }
};

void BM_DropSpotNearestStockpileFree(benchmark::State& state) {
  Yard yard(false);
  for (auto _ : state) benchmark::DoNotOptimize(find_zone_drop_spot(*yard.world, yard.pawn, area_of(0)));
}
BENCHMARK(BM_DropSpotNearestStockpileFree)->Unit(benchmark::kMicrosecond);

void BM_DropSpotNearestStockpileFull(benchmark::State& state) {
  Yard yard(true);
  for (auto _ : state) benchmark::DoNotOptimize(find_zone_drop_spot(*yard.world, yard.pawn, area_of(0)));
}
BENCHMARK(BM_DropSpotNearestStockpileFull)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ormela::jobs

BENCHMARK_MAIN();
