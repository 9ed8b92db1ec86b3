// The client view and ground items: building and encoding entity views, listing an area, the
// whole view of a generated island, putting an item down among many stacks, and the free-cell
// search next to a footprint.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "bench_content.hpp"
#include "commands/area_views.hpp"
#include "frame_pool.hpp"
#include "messages.hpp"
#include "colony/init.hpp"

#include "world/game_world.hpp"
#include "items/item_stack.hpp"
#include "world/queries.hpp"
#include "views/serialize.hpp"
#include "world/spawn.hpp"

namespace ormela::world {
namespace {

constexpr std::int32_t kMapSide = 100;
constexpr int kAreaEntities = 10'000;  // one stack on every cell of the bench map
constexpr std::int32_t kWideMapHeight = 1000;  // the wide map of the big listing: 100 by 1,000
constexpr std::string_view kArea = "map_bench";

registry::Registry bench_registry() {
  return bench::registry_of({bench::pawn_def("Colonist"), bench::item_def("Log", 50)});
}

// A world whose bench map holds a full stack of logs on every cell and a colonist in the middle.
std::unique_ptr<GameWorld> crowded_world(Entity& colonist) {
  auto world = std::make_unique<GameWorld>(bench_registry(), Events{});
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
    write(w, views::serialize_entity(*world, colonist));
    benchmark::DoNotOptimize(w.bytes().data());
  }
}
BENCHMARK(BM_SerializeAndEncodeColonist);

// A world whose bench map (100 cells wide) holds `count` stacks of logs, one per cell.
std::unique_ptr<GameWorld> stacked_world(int count) {
  auto world = std::make_unique<GameWorld>(bench_registry(), Events{});
  world->cartographer.create_map(kArea, kMapSide, kWideMapHeight);
  for (int i = 0; i < count; ++i) {
    world->spawn("Log", SpawnContext::at(kArea, i % kMapSide, i / kMapSide).with_stack_count(50));
  }
  return world;
}

// Lists an area of 10,000 or 100,000 entities and encodes the list (the entities of an AreaState);
// time per listing.
void BM_ListAndEncodeArea(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  auto world = stacked_world(count);
  for (auto _ : state) {
    MsgpackWriter w;
    const std::vector<SerializedEntity> views = views::serialize_entities_in_area(*world, kArea);
    w.write_array_header(views.size());
    for (const SerializedEntity& view : views) write(w, view);
    benchmark::DoNotOptimize(w.bytes().data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ListAndEncodeArea)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The same listing written straight from the components into a reused buffer, as the server
// writes it now.
void BM_ListAndWriteArea(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  auto world = stacked_world(count);
  const auto pool = FramePool::create();
  constexpr std::size_t kBytesPerEntity = 256;
  for (auto _ : state) {
    MsgpackWriter w(pool->take(static_cast<std::size_t>(count) * kBytesPerEntity));
    views::write_entity_views(w, *world, views::entities_listed_in_area(*world, kArea));
    const SharedEncodedMessage frame = pool->share(w.take());
    benchmark::DoNotOptimize(frame->data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ListAndWriteArea)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Founds a freshly generated island with two colonists for `player`; returns the island's area id.
std::string found_island(GameWorld& world, const std::string& player = "bench") {
  const std::vector<ColonistSetup> crew = {{"Ada", "Quill", 0, 0}, {"Bram", "Tallow", 1, 0}};
  return std::get<std::string>(colony::initialize_player(world, player, player + " Isle", crew));
}

// The whole view of a freshly generated island (what GoToArea and FetchAreaState answer with),
// built as a message and then encoded; time per view.
void BM_IslandAreaState(benchmark::State& state) {
  GameWorld world(bench::bundled_registry(), Events{});
  const std::string area = found_island(world);
  const Carte& map = *world.cartographer.get_map(area);
  std::size_t entities = 0;
  for (auto _ : state) {
    server_msg::AreaState view;
    view.area_id = area;
    view.entities = views::serialize_entities_in_area(world, area);
    view.grid = map.grid;
    view.map_width = map.width;
    view.map_height = map.height;
    view.map_display_name = map.display_name;
    view.map_owner_id = map.owner_id;
    view.world_tick = world.tick;
    entities = view.entities.size();
    EncodeResult bytes = encode_server_message(ServerMessage{std::move(view)});
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["entities"] = static_cast<double>(entities);
}
BENCHMARK(BM_IslandAreaState)->Unit(benchmark::kMicrosecond);

// The same view written straight from the world into one buffer, as the server writes it now.
void BM_IslandAreaView(benchmark::State& state) {
  GameWorld world(bench::bundled_registry(), Events{});
  const std::string area = found_island(world);
  const Carte& map = *world.cartographer.get_map(area);
  const auto pool = FramePool::create();
  std::size_t entities = 0;
  for (auto _ : state) {
    const server::commands::AreaView view = server::commands::encode_area_view(world, area, map, *pool);
    entities = view.entity_count;
    benchmark::DoNotOptimize(view.frame->data());
  }
  state.counters["entities"] = static_cast<double>(entities);
}
BENCHMARK(BM_IslandAreaView)->Unit(benchmark::kMicrosecond);

// The same view when each request asks for another of `islands` islands in turn, as a server full
// of players does: the island's entities and map are far from the processor's caches when its
// view is written. Time per view; `bytes` is the size of one view.
void BM_IslandAreaViewAmongMany(benchmark::State& state) {
  const auto islands = static_cast<std::size_t>(state.range(0));
  GameWorld world(bench::bundled_registry(), Events{});
  std::vector<std::string> areas;
  for (std::size_t i = 0; i < islands; ++i) areas.push_back(found_island(world, "bench-" + std::to_string(i)));
  const auto pool = FramePool::create();
  std::size_t next = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string& area = areas[next];
    next = (next + 1) % areas.size();
    const server::commands::AreaView view =
        server::commands::encode_area_view(world, area, *world.cartographer.get_map(area), *pool);
    bytes = view.frame->size();
    benchmark::DoNotOptimize(view.frame->data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_IslandAreaViewAmongMany)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Puts a carried log down where all nine cells hold full stacks (every merge and free-cell test
// fails, so it lands on the drop cell), then lifts it again; time per drop and lift.
void BM_PutDownAmongFullStacks(benchmark::State& state) {
  Entity colonist;
  auto world = crowded_world(colonist);
  const Entity item =
      world->create_entity(EntityType("Log"), ItemStack{5, 50}, Render{1, 1, 1, 1, 2}, Name{"Log", "Log", ""}).first;
  for (auto _ : state) {
    items::resolve_spilled_item_at(*world, item, kArea, kMapSide / 2, kMapSide / 2);
    items::lift_item_from_ground(*world, item);
    world->take_area_departures();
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
