// The decay slot on a tick where it acts, over 100,000 perishable items spread over 100 areas and
// 1,000 pawns: with nothing spoiled, and with 1,000 items spoiling (100 of them carried, each in
// one pawn's inventory). Also the blueprint slot over 10,000 sites of which none is complete.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "systems/blueprint.hpp"
#include "systems/decay.hpp"
#include "world/game_world.hpp"

namespace ormela::systems {
namespace {

using world::Entity;
using world::GameWorld;

// Each area gets 100,000 / 100 = 1,000 items, which fit one to a cell in its 40 x 40 = 1,600
// cells.
constexpr int kAreas = 100;
constexpr std::int32_t kSide = 40;
constexpr int kItems = 100'000;
constexpr int kPawns = 1'000;
constexpr int kSites = 10'000;
constexpr std::uint64_t kTick = 1'000'000;  // a multiple of the decay period
// Later than kTick, the tick given to each timed pass, so an item with this expiry stays however
// many passes run.
constexpr std::uint64_t kFresh = kTick + 10'000;

// Wraps around, so consecutive numbers go to different areas: 7 and 107 both give map_7.
std::string area_of(int n) { return "map_" + std::to_string(n % kAreas); }

struct Larder {
  std::unique_ptr<GameWorld> world = std::make_unique<GameWorld>(registry::Registry{}, world::Events{});
  std::vector<Entity> pawns;

  Larder() {
    for (int a = 0; a < kAreas; ++a) world->cartographer.create_map(area_of(a), kSide, kSide);
    for (int i = 0; i < kPawns; ++i) {
      pawns.push_back(world->spawn_raw(Position{i % kSide, 0, area_of(i)}, Pawn{}, Inventory{{}, 4}).first);
    }
    for (int i = 0; i < kItems; ++i) lay(i, kFresh);
    // Keeps the setup's own changes out of the first timed pass.
    world->dirty.clear();
  }

  // Item n goes to area n % 100 and there to cell n / 100, counted row by row: 12,345 lies in
  // map_45 on cell 123, which is x 3, y 3.
  void lay(int n, std::uint64_t expires) {
    const std::int32_t cell = (n / kAreas) % (kSide * kSide);
    world->spawn_raw(Position{cell % kSide, cell / kSide, area_of(n)}, EntityType("Berry"), ItemStack{1, 10},
                     Edible{1.0}, Perishable{expires});
  }
  // The item gets no Position; its id in the inventory is what ties it to the pawn. `pawn` is an
  // index into pawns, 0 to 999.
  void carry(int pawn, std::uint64_t expires) {
    const auto [e, id] = world->create_entity(EntityType("Berry"), ItemStack{1, 10}, Edible{1.0}, Perishable{expires});
    world->ecs.get<Inventory>(pawns[static_cast<std::size_t>(pawn)])->items.push_back(id);
  }
  // What the broadcast does after the slot: removals carried out, changes sent.
  void settle() {
    world->finalize_destroy_list(world->take_destroy_list());
    world->dirty.clear();
  }
};

void BM_DecayNothingSpoiled(benchmark::State& state) {
  Larder larder;
  for (auto _ : state) perishable_decay_system(*larder.world, kTick);
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_DecayNothingSpoiled)->Unit(benchmark::kMillisecond);

void BM_DecayOnePercentSpoiled(benchmark::State& state) {
  constexpr int kSpoiling = 1'000;
  constexpr int kCarried = 100;
  Larder larder;
  for (auto _ : state) {
    state.PauseTiming();
    // Refilled before every pass, since the last one used up its spoiled items. The laid ones
    // expired one tick ago, the carried ones expire on this very tick, and the step of 1,000 / 100
    // = 10 hands them to pawns 0, 10 and so on up to 990.
    for (int i = 0; i < kSpoiling - kCarried; ++i) larder.lay(i, kTick - 1);
    for (int i = 0; i < kCarried; ++i) larder.carry(i * (kPawns / kCarried), kTick);
    state.ResumeTiming();
    perishable_decay_system(*larder.world, kTick);
    state.PauseTiming();
    larder.settle();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_DecayOnePercentSpoiled)->Unit(benchmark::kMillisecond);

void BM_BlueprintSlotNothingComplete(benchmark::State& state) {
  GameWorld world(registry::Registry{}, world::Events{});
  world.cartographer.create_map("map_a", 200, 200);
  Buildable wall;
  wall.work_required = 30.0;
  for (int i = 0; i < kSites; ++i) {
    // Fills 50 rows of 200 with an empty row between them: site 401 is a bush at x 1, y 4.
    const Position at{i % 200, (i / 200) * 2, "map_a"};
    if (i % 2 == 0) {
      world.spawn_raw(at, EntityType("Wall"), wall, UnderConstruction{10.0, {}});
    } else {
      world.spawn_raw(at, EntityType("Bush"), Plantable{{}, 5.0}, BeingPlanted{5.0, {{EntityType("Seed"), 1}}});
    }
  }
  // No site may complete, or later passes would have fewer to look at than the count below says.
  for (auto _ : state) blueprint_system(world);
  state.SetItemsProcessed(state.iterations() * kSites);
}
BENCHMARK(BM_BlueprintSlotNothingComplete)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ormela::systems

BENCHMARK_MAIN();
