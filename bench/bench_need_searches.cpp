// The tick in which every pawn looks for the same thing at once: a bed, food or a leisure item.
// 100 islands generated from the bundled content, ten colonists each (1,000 pawns), joined by
// portals ten at a time into chains of ten, so that a pawn's searches cover ten islands; each
// island holds 20 beds of its owner, 100 stacks of berries and 10 flower beds around the cells
// the generator left open.
//
// BM_EveryPawnPlansANeed: each iteration gives every pawn a new job of the argument's kind (0:
// Sleep, 1: Eat, 2: Leisure) that has not planned its first step, and times the one job slot in
// which all of them plan it: each runs its search (the nearest bed of its owner, the nearest food it
// may know of, the best leisure item), claims what it found and starts its walk.
//
// BM_EveryPawnSearches: the searches alone, every pawn once, nothing claimed; the second argument
// multiplies the beds, berries and flower beds of every island, and the time must not follow it:
// a search looks at what lies near the pawn, not at everything the joined islands hold.
//
// BM_EveryPawnSearchesWithCabins: the same searches where every island also has a cabin (a room of
// its own, joined to the island by its door) and a 12x12 stockpile in its middle; with the third
// argument 1 every colonist stands in its island's cabin, the dearest place to search from: nothing
// lies in the cabin, what it may know of lies in stockpiles, and every target is behind one door or
// more, scored by the walk through them, in the two hundred areas of its chain (a hundred islands
// and their cabins).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bench_islands.hpp"
#include "jobs/job_ops.hpp"
#include "jobs/job_system.hpp"
#include "jobs/sleep.hpp"
#include "jobs/target_search.hpp"
#include "orders/actions.hpp"
#include "world/game_world.hpp"

namespace {

using namespace ormela;

constexpr std::int64_t kIslands = 100;
constexpr std::int64_t kIslandsPerChain = 10;
constexpr std::uint32_t kColonistsPerIsland = 10;
constexpr int kBedsPerIsland = 20;
constexpr int kBerriesPerIsland = 100;
constexpr int kFlowersPerIsland = 10;
constexpr std::int32_t kIslandWidth = 48;
constexpr std::int32_t kIslandHeight = 36;
constexpr std::uint32_t kBerryStack = 5;
constexpr std::uint8_t kSeed = 41;

// Spawns `count` of the kind on open cells of the area, walking its cells with a stride so that
// they spread over the island, with the faction as owner when one is given.
void spread(world::GameWorld& world, const std::string& area, std::string_view kind, int count,
            std::optional<world::Entity> faction, std::int32_t offset) {
  int placed = 0;
  const std::int32_t cells = kIslandWidth * kIslandHeight;
  for (std::int32_t i = 0; i < cells && placed < count; ++i) {
    const std::int32_t cell = (offset + i * 7) % cells;
    const std::int32_t x = cell % kIslandWidth;
    const std::int32_t y = cell / kIslandWidth;
    if (world.cartographer.is_blocking(area, x, y) || world.tile_occupied(area, x, y)) continue;
    world::SpawnContext ctx = world::SpawnContext::at(area, x, y).with_stack_count(kBerryStack);
    ctx.faction = faction;
    if (world.spawn(kind, std::move(ctx))) ++placed;
  }
}

constexpr std::uint32_t kCabinSide = 5;
constexpr I32Pair kCabinDoorInside{2, 4};
constexpr std::int32_t kStockpileSide = 12;

// An open cell of the area, the first met walking out from the island's middle row by row.
I32Pair open_cell_near_middle(const world::GameWorld& world, const std::string& area) {
  for (std::int32_t r = 0; r < kIslandWidth; ++r) {
    for (std::int32_t y = kIslandHeight / 2 - r; y <= kIslandHeight / 2 + r; ++y) {
      for (std::int32_t x = kIslandWidth / 2 - r; x <= kIslandWidth / 2 + r; ++x) {
        if (!world.cartographer.is_blocking(area, x, y) && !world.tile_occupied(area, x, y)) return {x, y};
      }
    }
  }
  return {0, 0};
}

world::GameWorld needs_world(int scale = 1, bool cabins = false) {
  world::GameWorld world = bench::bundled_world(kSeed);
  std::vector<std::string> areas;
  for (std::int64_t i = 0; i < kIslands; ++i) {
    const std::string owner = "sleeper" + std::to_string(i);
    const std::string area = bench::found_faction_island(world, owner, kColonistsPerIsland, false);
    const world::Entity faction = world::find_or_create_faction(world, owner, owner);
    spread(world, area, "Bed", kBedsPerIsland * scale, faction, 1);
    spread(world, area, "Berry", kBerriesPerIsland * scale, std::nullopt, 3);
    spread(world, area, "FlowerBed", kFlowersPerIsland * scale, std::nullopt, 5);
    if (i % kIslandsPerChain != 0) {
      world.cartographer.add_portal(areas.back(), {kIslandWidth - 1, 0}, area, {0, 0});
    }
    areas.push_back(area);
    if (cabins) {
      orders::create_faction_zone(world, faction, area, (kIslandWidth - kStockpileSide) / 2,
                                  (kIslandHeight - kStockpileSide) / 2, kStockpileSide, kStockpileSide,
                                  ZoneType::Stockpile);
      const std::string cabin = "cabin_" + owner;
      world.cartographer.create_map(cabin, kCabinSide, kCabinSide);
      world.cartographer.add_portal(area, open_cell_near_middle(world, area), cabin, kCabinDoorInside);
    }
  }
  return world;
}

world::JobType kind_of(std::int64_t arg) {
  if (arg == 0) return world::JobType::Sleep;
  if (arg == 1) return world::JobType::Eat;
  return world::JobType::Leisure;
}

std::vector<world::Entity> every_pawn(const world::GameWorld& world) {
  std::vector<world::Entity> pawns;
  world.ecs.each<Pawn>([&](world::Entity e, const Pawn&) { pawns.push_back(e); });
  return pawns;
}

void BM_EveryPawnPlansANeed(benchmark::State& state) {
  world::GameWorld world = needs_world();
  jobs::JobScratch scratch;
  const world::JobType kind = kind_of(state.range(0));
  const std::vector<world::Entity> pawns = every_pawn(world);
  for (auto _ : state) {
    state.PauseTiming();
    for (const world::Entity pawn : pawns) {
      jobs::clear_job(world, pawn);
      world.ecs.insert(pawn, world::Job{kind, 0, world::job_data::None{}, {}});
    }
    state.ResumeTiming();
    jobs::job_system(world, scratch);
    state.PauseTiming();
    world.dirty.clear();
    world.take_area_departures();
    world.finalize_destroy_list(world.take_destroy_list());
    state.ResumeTiming();
  }
  state.counters["pawns"] = static_cast<double>(pawns.size());
  state.counters["walking"] = static_cast<double>(world.ecs.count<world::ActiveTask>());
}
BENCHMARK(BM_EveryPawnPlansANeed)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Times every pawn's search for the need the benchmark's first argument names (0 a bed, 1 food,
// 2 leisure) and reports how many found one.
void time_every_pawns_search(benchmark::State& state, world::GameWorld& world,
                             const std::vector<world::Entity>& pawns) {
  const jobs::ExcludeSet none;
  std::size_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const world::Entity pawn : pawns) {
      switch (state.range(0)) {
        case 0: found += jobs::sleep::find_nearest_sleepable(world, pawn, none).has_value(); break;
        case 1: found += jobs::find_nearest_edible(world, pawn, none).has_value(); break;
        default: found += jobs::find_best_leisure(world, pawn, none).has_value(); break;
      }
    }
  }
  state.counters["found"] = static_cast<double>(found);
}

void BM_EveryPawnSearches(benchmark::State& state) {
  world::GameWorld world = needs_world(static_cast<int>(state.range(1)));
  time_every_pawns_search(state, world, every_pawn(world));
  state.counters["targets"] = static_cast<double>(world.candidates().filed_count(
      state.range(0) == 0 ? world::CandidateClass::Sleepable
                          : (state.range(0) == 1 ? world::CandidateClass::Edible : world::CandidateClass::LeisureItem)));
}
BENCHMARK(BM_EveryPawnSearches)->ArgsProduct({{0, 1, 2}, {1, 5}})->Unit(benchmark::kMillisecond);

void BM_EveryPawnSearchesWithCabins(benchmark::State& state) {
  world::GameWorld world = needs_world(static_cast<int>(state.range(1)), true);
  const std::vector<world::Entity> pawns = every_pawn(world);
  if (state.range(2) != 0) {
    for (const world::Entity pawn : pawns) {
      const Position at = *world.ecs.get<Position>(pawn);
      const std::string owner = at.area.substr(std::string_view("map_").size());
      world.set_position(pawn, Position{kCabinDoorInside.first, 1, "cabin_" + owner});
    }
  }
  time_every_pawns_search(state, world, pawns);
}
BENCHMARK(BM_EveryPawnSearchesWithCabins)
    ->ArgsProduct({{0, 1, 2}, {1, 5}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
