// World throughput: spawning from definitions, two-phase destruction and component queries.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_content.hpp"
#include "world/game_world.hpp"
#include "world/spawn.hpp"

namespace ormela::world {
namespace {

constexpr int kEntities = 100'000;
constexpr std::int32_t kMapSide = 300;

Registry bench_registry() {
  EntityDef tree = bench::plain_def("Tree");
  tree.blocking = true;
  tree.choppable = ChoppableDef{40};
  EntityDef colonist = bench::item_def("Colonist", 50);
  colonist.is_pawn = true;
  return bench::registry_of({bench::item_def("Log", 50), tree, colonist});
}

const char* kind_for(int i) {
  if (i % 10 == 0) return "Colonist";
  return i % 2 == 0 ? "Tree" : "Log";
}

void spawn_all(GameWorld& world, std::vector<Entity>& out) {
  out.clear();
  for (int i = 0; i < kEntities; ++i) {
    SpawnContext ctx = SpawnContext::at("map_bench", i % kMapSide, i / kMapSide);
    if (i % 10 == 0) ctx.name = std::pair<std::string, std::string>{"Ann", "Lee"};
    out.push_back(*world.spawn(kind_for(i), std::move(ctx)));
  }
}

// Spawns 100,000 entities from definitions (items, trees, colonists); time per entity.
void BM_SpawnFromDefs(benchmark::State& state) {
  std::vector<Entity> made;
  made.reserve(kEntities);
  for (auto _ : state) {
    state.PauseTiming();
    auto world = std::make_unique<GameWorld>(bench_registry(), events::Events{});
    state.ResumeTiming();
    spawn_all(*world, made);
    benchmark::DoNotOptimize(made.data());
    state.PauseTiming();
    made.clear();
    world.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_SpawnFromDefs)->Unit(benchmark::kMillisecond)->Iterations(8);

// Destroys 100,000 entities: the request (with on_destroy) and the finalisation; time per entity.
void BM_DestroyAll(benchmark::State& state) {
  std::vector<Entity> made;
  made.reserve(kEntities);
  for (auto _ : state) {
    state.PauseTiming();
    GameWorld world(bench_registry(), events::Events{});
    spawn_all(world, made);
    state.ResumeTiming();
    for (Entity e : made) world.destroy_entity(e);
    world.finalize_destroy_list(world.take_destroy_list());
    benchmark::DoNotOptimize(world.ecs.size());
  }
  state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_DestroyAll)->Unit(benchmark::kMillisecond)->Iterations(8);

struct QueryFixture {
  QueryFixture() : world(bench_registry(), events::Events{}) {
    std::vector<Entity> made;
    spawn_all(world, made);
  }
  GameWorld world;
};

QueryFixture& query_fixture() {
  static QueryFixture fixture;
  return fixture;
}

// One query over (Position, ItemStack): 90,000 matches among 100,000 entities.
void BM_QueryPositionItemStack(benchmark::State& state) {
  GameWorld& world = query_fixture().world;
  for (auto _ : state) {
    std::uint64_t sum = 0;
    world.ecs.each<Position, ItemStack>([&](Entity, const Position& p, ItemStack& s) { sum += s.count + p.x; });
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(world.ecs.count<ItemStack>()));
}
BENCHMARK(BM_QueryPositionItemStack)->Unit(benchmark::kMicrosecond);

// A sparse query over (Pawn, Hunger, Position): 10,000 matches among 100,000 entities.
void BM_QueryPawnHungerPosition(benchmark::State& state) {
  GameWorld& world = query_fixture().world;
  for (auto _ : state) {
    double sum = 0;
    world.ecs.each<Pawn, Hunger, Position>([&](Entity, const Pawn&, Hunger& h, const Position& p) { sum += h.max + p.y; });
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(world.ecs.count<Pawn>()));
}
BENCHMARK(BM_QueryPawnHungerPosition)->Unit(benchmark::kMicrosecond);

// Random access: get<Position> for every entity by handle.
void BM_GetComponentByHandle(benchmark::State& state) {
  GameWorld& world = query_fixture().world;
  const std::vector<Entity> all = world.ecs.all_entities();
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (Entity e : all) sum += world.ecs.get<Position>(e)->x;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(all.size()));
}
BENCHMARK(BM_GetComponentByHandle)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ormela::world

BENCHMARK_MAIN();
