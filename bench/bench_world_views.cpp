// The client view and ground items: building and encoding entity views, listing an area, putting
// an item down among many stacks, and the free-cell search next to a footprint.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_content.hpp"
#include "world/game_world.hpp"
#include "items/item_stack.hpp"
#include "world/queries.hpp"
#include "views/serialize.hpp"
#include "world/spawn.hpp"

namespace ormela::world {
namespace {

constexpr std::int32_t kMapSide = 100;
constexpr int kAreaEntities = 10'000;  // one stack on every cell of the bench map
constexpr std::string_view kArea = "map_bench";

Registry bench_registry() { return bench::registry_of({bench::pawn_def("Colonist"), bench::item_def("Log", 50)}); }

// A world whose bench map holds a full stack of logs on every cell and a colonist in the middle.
std::unique_ptr<GameWorld> crowded_world(Entity& colonist) {
  auto world = std::make_unique<GameWorld>(bench_registry(), events::Events{});
  world->cartographer.create_map(kArea, kMapSide, kMapSide);
  for (int i = 0; i < kAreaEntities; ++i) {
    world->spawn("Log", SpawnContext::at(kArea, i % kMapSide, i / kMapSide).with_stack_count(50));
  }
  SpawnContext ctx = SpawnContext::at(kArea, kMapSide / 2, kMapSide / 2);
  ctx.name = std::pair<std::string, std::string>{"Ada", "Stone"};
  colonist = *world->spawn("Colonist", std::move(ctx));
  return world;
}

// Builds and encodes the view of one colonist (the broadcast's work per changed pawn).
void BM_SerializeAndEncodeColonist(benchmark::State& state) {
  Entity colonist;
  auto world = crowded_world(colonist);
  for (auto _ : state) {
    MsgpackWriter w;
    write(w, serialize_entity(*world, colonist));
    benchmark::DoNotOptimize(w.bytes().data());
  }
}
BENCHMARK(BM_SerializeAndEncodeColonist);

// Lists an area of 10,001 entities (what an AreaState carries); time per listing.
void BM_SerializeEntitiesInArea(benchmark::State& state) {
  Entity colonist;
  auto world = crowded_world(colonist);
  for (auto _ : state) {
    std::vector<SerializedEntity> views = serialize_entities_in_area(*world, kArea);
    benchmark::DoNotOptimize(views.data());
  }
  state.SetItemsProcessed(state.iterations() * (kAreaEntities + 1));
}
BENCHMARK(BM_SerializeEntitiesInArea)->Unit(benchmark::kMillisecond);

// Puts a carried log down where all nine cells hold full stacks (every merge and free-cell test
// fails, so it lands on the drop cell), then lifts it again; time per drop and lift.
void BM_PutDownAmongFullStacks(benchmark::State& state) {
  Entity colonist;
  auto world = crowded_world(colonist);
  const Entity item =
      world->create_entity(EntityType("Log"), ItemStack{5, 50}, Render{1, 1, 1, 1, 2}, Name{"Log", "Log", ""}).first;
  for (auto _ : state) {
    resolve_spilled_item_at(*world, item, kArea, kMapSide / 2, kMapSide / 2);
    lift_item_from_ground(*world, item);
    world->area_departures.clear();
  }
}
BENCHMARK(BM_PutDownAmongFullStacks);

// The free cell next to a 3 by 3 building, nearest to a pawn.
void BM_FindAdjacentWalkableFootprint(benchmark::State& state) {
  Entity colonist;
  auto world = crowded_world(colonist);
  for (auto _ : state) {
    benchmark::DoNotOptimize(find_adjacent_walkable_footprint(*world, 40, 40, 3, 3, kArea, 10, 90));
  }
}
BENCHMARK(BM_FindAdjacentWalkableFootprint);

}  // namespace
}  // namespace ormela::world

BENCHMARK_MAIN();
