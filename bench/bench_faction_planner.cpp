// The faction planner over islands generated from the bundled content (trees, rocks, items, three
// colonists each): 20 factions pursue the four goals of a computer faction on their own islands,
// the other islands' factions have none. Reports the time of one planning pass once the camps are
// laid out (zones, farm plots, blueprints, designations near camp in place), and of the first
// pass that lays them out. 100 and 1,000 islands show that a pass does not grow with the world.
// A pass of 200 planning factions, every fifth island's, as in the tick pipeline's 10,000-pawn
// world. And a pass of many factions among many suspended work orders.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <string>

#include "bench_islands.hpp"
#include "faction/planner.hpp"

namespace {

using namespace ormela;

constexpr std::uint32_t kColonistsPerIsland = 3;
constexpr std::int64_t kPlanningFactions = 20;
// Passes before measuring: enough for the designations near every camp to run out.
constexpr int kWarmUpPasses = 40;
constexpr std::uint8_t kSeed = 23;

world::GameWorld islands_world(std::int64_t islands) {
  world::GameWorld world = bench::bundled_world(kSeed);
  for (std::int64_t i = 0; i < islands; ++i) {
    bench::found_faction_island(world, "bench" + std::to_string(i), kColonistsPerIsland, i < kPlanningFactions);
  }
  return world;
}

// Every `spacing`-th island's faction plans, the others' have no goals.
world::GameWorld spread_factions_world(std::int64_t islands, std::int64_t spacing) {
  world::GameWorld world = bench::bundled_world(kSeed);
  for (std::int64_t i = 0; i < islands; ++i) {
    bench::found_faction_island(world, "bench" + std::to_string(i), kColonistsPerIsland, i % spacing == spacing - 1);
  }
  return world;
}

// The next planning tick that writes no sensor lines.
std::uint64_t next_quiet_planning_tick(std::uint64_t tick) {
  do {
    tick += faction::kPlanningPeriod;
  } while (tick % faction::kSensorReportPeriod == 0);
  return tick;
}

// One pass, then what the broadcast would clear at the end of the tick.
void planning_pass(world::GameWorld& world, std::uint64_t& tick) {
  tick = next_quiet_planning_tick(tick);
  world.tick = tick;
  faction::faction_planner_system(world, tick);
  world.dirty.clear();
}

void BM_FactionPlannerSteadyPass(benchmark::State& state) {
  world::GameWorld world = islands_world(state.range(0));
  std::uint64_t tick = 0;
  for (int i = 0; i < kWarmUpPasses; ++i) planning_pass(world, tick);
  for (auto _ : state) planning_pass(world, tick);
  state.counters["factions"] = static_cast<double>(kPlanningFactions);
  state.counters["entities"] = static_cast<double>(world.ecs.size());
}
BENCHMARK(BM_FactionPlannerSteadyPass)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The steady pass of one faction in five on 1,000 islands: 200 planning factions, spread over the
// world as the tick pipeline's computer factions are. Arg: the spacing of the planning islands.
void BM_FactionPlannerSpreadSteadyPass(benchmark::State& state) {
  constexpr std::int64_t kIslands = 1000;
  world::GameWorld world = spread_factions_world(kIslands, state.range(0));
  std::uint64_t tick = 0;
  for (int i = 0; i < kWarmUpPasses; ++i) planning_pass(world, tick);
  for (auto _ : state) planning_pass(world, tick);
  state.counters["factions"] = static_cast<double>(kIslands / state.range(0));
  state.counters["entities"] = static_cast<double>(world.ecs.size());
}
BENCHMARK(BM_FactionPlannerSpreadSteadyPass)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_FactionPlannerFirstPass(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    world::GameWorld world = islands_world(state.range(0));
    std::uint64_t tick = 0;
    state.ResumeTiming();
    planning_pass(world, tick);
    state.PauseTiming();
    // The world is torn down outside the measurement.
    { world::GameWorld gone = std::move(world); }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FactionPlannerFirstPass)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(5);

// A planning pass of many factions in a world of many suspended work orders (sites that wait for
// material): every faction without goals, so the pass is the lifting of due orders. Half of the
// orders belong to the players (never lifted by a faction), the other half are not due yet, so
// every pass finds the same orders. Arg: factions; each faction and each player owns 20 orders.
void BM_FactionPlannerSuspendedOrders(benchmark::State& state) {
  constexpr std::uint64_t kOrdersPerOwner = 20;
  constexpr std::uint64_t kNotDueYet = std::numeric_limits<std::uint64_t>::max();
  world::GameWorld world = bench::bundled_world(kSeed);
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    const std::string faction = "npc" + std::to_string(i);
    const std::string player = "player" + std::to_string(i);
    world.ecs.spawn(Faction{faction, faction}, Owner{faction}, FactionGoals{}, FactionWorkOrders{}, PlannerState{});
    for (std::uint64_t k = 0; k < kOrdersPerOwner; ++k) {
      world.ecs.spawn(Owner{faction}, SuspendedWorkOrder{kNotDueYet, "Missing Log"});
      world.ecs.spawn(Owner{player}, SuspendedWorkOrder{0, "Missing Log"});
    }
  }
  std::uint64_t tick = 0;
  for (auto _ : state) planning_pass(world, tick);
  state.counters["orders"] = static_cast<double>(world.ecs.count<SuspendedWorkOrder>());
}
BENCHMARK(BM_FactionPlannerSuspendedOrders)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
