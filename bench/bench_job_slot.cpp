// The job slot of the tick with every pawn wandering: islands of 48 x 36 cells generated from the
// bundled content (trees, rocks, items), ten colonists each. 100 islands give 1,000 pawns, 1,000
// islands 10,000 pawns, to show how the slot grows with the number of pawns. Reports the time per
// tick; the pawns are brought to a steady mix of walking, resting and pausing before measuring.
// The tireless variant never lets a walker rest, so every walking pawn takes a step, and has it
// checked against the map, in every tick: the dearest state for the steps.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <utility>

#include "bench_islands.hpp"
#include "jobs/job_system.hpp"
#include "world/game_world.hpp"

namespace {

using namespace ormela;

constexpr std::uint32_t kColonistsPerIsland = 10;
constexpr std::uint64_t kWarmUpTicks = 200;
constexpr std::uint8_t kSeed = 17;

// Islands of the bundled content, kColonistsPerIsland colonists each.
world::GameWorld islands_world(std::int64_t islands) {
  world::GameWorld world = bench::bundled_world(kSeed);
  for (std::int64_t i = 0; i < islands; ++i) {
    bench::found_faction_island(world, "bench" + std::to_string(i), kColonistsPerIsland, false);
  }
  return world;
}

// One job slot (its lists kept from tick to tick, as the pipeline keeps them), then what the
// broadcast would clear at the end of the tick.
void job_tick(world::GameWorld& world, jobs::JobScratch& scratch) {
  jobs::job_system(world, scratch);
  world.dirty.clear();
  world.take_area_departures();
  ++world.tick;
}

// Energy that no number of steps in a benchmark runs out.
constexpr double kTirelessEnergy = 1e15;

// The job slot of the islands, warmed up and then timed tick by tick. `tireless`: no walker rests.
void time_job_slot(benchmark::State& state, bool tireless) {
  world::GameWorld world = islands_world(state.range(0));
  if (tireless) world.ecs.each<Pawn>([](world::Entity, Pawn& pawn) { pawn.energy = kTirelessEnergy; });
  jobs::JobScratch scratch;
  for (std::uint64_t i = 0; i < kWarmUpTicks; ++i) job_tick(world, scratch);
  for (auto _ : state) job_tick(world, scratch);
  state.counters["pawns"] = static_cast<double>(world.ecs.count<Pawn>());
  state.counters["walking"] = static_cast<double>(world.ecs.count<MovePath>());
}

void BM_JobSlotWandering(benchmark::State& state) { time_job_slot(state, false); }
BENCHMARK(BM_JobSlotWandering)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_JobSlotWanderingTireless(benchmark::State& state) { time_job_slot(state, true); }
BENCHMARK(BM_JobSlotWanderingTireless)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
