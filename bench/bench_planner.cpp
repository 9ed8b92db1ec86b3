// Job offers and planning for idle pawns. 100 islands of 48 x 36 cells generated from the bundled
// content, ten colonists each (1,000 pawns), topped up to 200 other entities per island (20,000 in
// all): the generated trees and rocks, berries, logs and a leisure item, with trees designated for
// chopping and rocks for mining by the island's owner, so that every colonist asks for offers
// every tick (while the gathering jobs are planned no further, each ends in the tick after it was
// taken and the pawn asks again). Half the colonists are hungry. One rock on an area that no pawn
// can reach is designated too.
//
// The argument adds that many entities (berries, designated rocks, leisure items, workshops with a
// queued recipe) on 100 islands without pawns, joined to no other: the time per tick must stay flat
// as it grows, since a pawn's searches and offers look only at the areas it can reach.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench_islands.hpp"
#include "jobs/job_system.hpp"
#include "world/designation.hpp"
#include "world/game_world.hpp"

namespace {

using namespace ormela;

constexpr std::int64_t kIslands = 100;
constexpr std::uint32_t kColonistsPerIsland = 10;
constexpr std::size_t kOtherEntitiesPerIsland = 200;
constexpr std::int32_t kIslandWidth = 48;
constexpr std::int32_t kIslandHeight = 36;
constexpr std::size_t kDesignatedPerKind = 15;
constexpr double kHungry = 60.0;
constexpr std::uint64_t kWarmUpTicks = 50;
constexpr std::uint8_t kSeed = 23;

// A free land cell of the area, drawn from the world's generator (any cell after a few misses).
std::pair<std::int32_t, std::int32_t> some_cell(world::GameWorld& world, const std::string& area) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    const auto x = world.rng_mut()->uniform_int<std::int32_t>(0, kIslandWidth - 1);
    const auto y = world.rng_mut()->uniform_int<std::int32_t>(0, kIslandHeight - 1);
    if (!world.cartographer.is_blocking(area, x, y)) return {x, y};
  }
  return {0, 0};
}

std::vector<world::Entity> of_type(world::GameWorld& world, const std::string& area, std::string_view type) {
  std::vector<world::Entity> out;
  for (const world::Entity e : world.entities_in_area(area)) {
    const EntityType* t = world.ecs.get<EntityType>(e);
    if (t != nullptr && *t == type) out.push_back(e);
  }
  return out;
}

void designate_some(world::GameWorld& world, const std::vector<world::Entity>& targets, DesignationKind kind,
                    const std::string& owner) {
  for (std::size_t i = 0; i < targets.size() && i < kDesignatedPerKind; ++i) {
    world::designate_entity(world, targets[i], kind, owner);
  }
}

world::GameWorld planner_world(std::int64_t extra_entities) {
  world::GameWorld world = bench::bundled_world(kSeed);

  for (std::int64_t i = 0; i < kIslands; ++i) {
    const std::string owner = "bench" + std::to_string(i);
    const std::string area = bench::found_faction_island(world, owner, kColonistsPerIsland, false);
    std::size_t others = world.entities_in_area(area).size() - kColonistsPerIsland;
    world.spawn("Flowers", world::SpawnContext::at(area, 1, 1));
    for (const char* item = "Berry"; others < kOtherEntitiesPerIsland; ++others) {
      const auto [x, y] = some_cell(world, area);
      world.spawn(item, world::SpawnContext::at(area, x, y).with_stack_count(3));
      item = item[0] == 'B' ? "Log" : "Berry";
    }
    designate_some(world, of_type(world, area, "Tree"), DesignationKind::Chop, owner);
    designate_some(world, of_type(world, area, "Rocks"), DesignationKind::Mine, owner);
    bool hungry = false;
    for (const world::Entity e : world.entities_in_area(area)) {
      if (Hunger* hunger = world.ecs.get<Hunger>(e); hunger != nullptr && (hungry = !hungry)) hunger->current = kHungry;
    }
  }

  world.cartographer.create_map("map_unreachable", 10, 10);
  const std::optional<world::Entity> lost = world.spawn("Rocks", world::SpawnContext::at("map_unreachable", 5, 5));
  if (lost) world::designate_entity(world, *lost, DesignationKind::Mine, "bench0");

  // Entities on islands without pawns, joined to nothing.
  for (std::int64_t i = 0; i < extra_entities; ++i) {
    const std::string area = "empty_" + std::to_string(i % kIslands);
    if (world.cartographer.get_map(area) == nullptr) world.cartographer.create_map(area, kIslandWidth, kIslandHeight);
    const auto x = static_cast<std::int32_t>(i % kIslandWidth);
    const auto y = static_cast<std::int32_t>((i / kIslands) % kIslandHeight);
    const char* kinds[] = {"Berry", "Rocks", "Flowers", "Workbench"};
    const std::optional<world::Entity> e = world.spawn(kinds[i % 4], world::SpawnContext::at(area, x, y));
    if (!e) continue;
    if (i % 4 == 1) world::designate_entity(world, *e, DesignationKind::Mine, "bench" + std::to_string(i % kIslands));
    if (WorkshopState* state = world.ecs.get<WorkshopState>(*e)) state->queue = {"planks"};
  }
  return world;
}

// One job slot (its lists kept from tick to tick, as the pipeline keeps them), then what the
// broadcast would clear at the end of the tick.
void job_tick(world::GameWorld& world, jobs::JobScratch& scratch) {
  jobs::job_system(world, scratch);
  world.dirty.clear();
  world.take_area_departures();
  world.finalize_destroy_list(world.take_destroy_list());
  ++world.tick;
}

void BM_OffersAndPlanning(benchmark::State& state) {
  world::GameWorld world = planner_world(state.range(0));
  jobs::JobScratch scratch;
  for (std::uint64_t i = 0; i < kWarmUpTicks; ++i) job_tick(world, scratch);
  for (auto _ : state) job_tick(world, scratch);
  const auto pawns = static_cast<double>(world.ecs.count<Pawn>());
  state.counters["pawns"] = pawns;
  state.counters["entities"] = static_cast<double>(world.ecs.size());
  // Pawns served per second: a million divided by it is the microseconds per pawn.
  state.counters["pawn_ticks"] = benchmark::Counter(pawns, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OffersAndPlanning)->Arg(0)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
