// Finishing work and linking portals with the bundled content: an interior building (its map, 31
// walls and two doors), a crafted recipe, and one full offer/accept/break round between two player
// portals in a world that holds many other portals.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <variant>

#include "bench_content.hpp"
#include "building/construction_completion.hpp"
#include "world/game_world.hpp"
#include "portals/portals.hpp"
#include "world/spawn.hpp"
#include "items/work_completion.hpp"

namespace ormela::world {
namespace {

constexpr std::uint32_t kMapSide = 64;
constexpr int kBuildingsPerWorld = 100;

const registry::Registry& bundled() {
  static const registry::Registry registry = bench::bundled_registry();
  return registry;
}

std::unique_ptr<GameWorld> fresh_world() {
  auto world = std::make_unique<GameWorld>(bundled(), Events{});
  world->cartographer.create_map("map_ann", kMapSide, kMapSide);
  world->cartographer.create_map("map_bob", kMapSide, kMapSide);
  return world;
}

Entity cabin_site(GameWorld& world, int n) {
  SpawnContext ctx = SpawnContext::at("map_ann", (n % 16) * 4, (n / 16) * 5);
  ctx.construction_blueprint = true;
  const Entity e = *world.spawn("Cabin", std::move(ctx));
  world.ecs.insert(e, Owner{"ann"});
  return e;
}

// One Cabin finished per iteration; a fresh world every 100 buildings.
void BM_FinalizeInteriorBuilding(benchmark::State& state) {
  std::unique_ptr<GameWorld> world;
  int built = kBuildingsPerWorld;
  for (auto _ : state) {
    if (built == kBuildingsPerWorld) {
      state.PauseTiming();
      world = fresh_world();
      built = 0;
      state.ResumeTiming();
    }
    building::finalize_construction(*world, cabin_site(*world, built++));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FinalizeInteriorBuilding);

// One "StoneBlocks" recipe finished at a workshop per iteration; a fresh world every 100.
void BM_FinalizeCrafting(benchmark::State& state) {
  std::unique_ptr<GameWorld> world;
  Entity shop{};
  int crafted = kBuildingsPerWorld;
  const std::string recipe = bundled().recipes.front().id;
  for (auto _ : state) {
    if (crafted == kBuildingsPerWorld) {
      state.PauseTiming();
      world = fresh_world();
      shop = world->spawn_raw(Position{32, 32, "map_ann"}, Workshop{"Workbench", 0, 0}, WorkshopState{}).first;
      crafted = 0;
      state.ResumeTiming();
    }
    items::finalize_crafting(*world, shop, recipe);
    ++crafted;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FinalizeCrafting);

// Offer, accept and break between two portals, with state.range(0) other portals in the world.
void BM_PortalLinkRound(benchmark::State& state) {
  auto world = fresh_world();
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    building::spawn_building_portal(*world, "map_bob", static_cast<std::int32_t>(i % kMapSide),
                          static_cast<std::int32_t>(i / kMapSide), "cat");
  }
  const std::string ann = *world->get_string_id(building::spawn_building_portal(*world, "map_ann", 1, 1, "ann"));
  const std::string bob = *world->get_string_id(building::spawn_building_portal(*world, "map_ann", 5, 5, "bob"));
  for (auto _ : state) {
    benchmark::DoNotOptimize(portals::offer_portal_link(*world, "ann", ann, bob));
    benchmark::DoNotOptimize(portals::accept_portal_link(*world, "bob", bob, ann));
    benchmark::DoNotOptimize(portals::break_portal_link(*world, "ann", ann));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PortalLinkRound)->Arg(10)->Arg(1000);

}  // namespace
}  // namespace ormela::world

BENCHMARK_MAIN();
