// The tick of a world whose stockpiles are full while many items wait, designated for hauling,
// beside the same world with the items left undesignated. A haul is offered only when a stockpile
// cell with room can be reached from the item, so every idle pawn asks that of the items it could
// haul; the answer must not cost the tick more than the items cost without designations.
//
// Two worlds of islands generated from the bundled content, ten colonists each, every island with
// a 7 x 7 stockpile filled with full stacks of stone and 100 planks lying around it:
//   - BM_FullStockpilesLinked: 16 islands joined in a chain by portals (160 pawns);
//   - BM_FullStockpilesIslands: 1,000 islands joined to none (10,000 pawns).
// The argument is 1 when the planks are designated for hauling by the island's owner, 0 when not.
// Each iteration is one run of the whole tick pipeline (no client subscribed), after 100 ticks that
// bring the pawns to a steady mix of wandering and resting; both arguments run as many ticks.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench_islands.hpp"
#include "orders/actions.hpp"
#include "systems/pipeline.hpp"
#include "systems/rooms.hpp"
#include "world/designation.hpp"
#include "world/game_world.hpp"

namespace {

using namespace ormela;

constexpr std::uint32_t kColonistsPerIsland = 10;
constexpr std::int32_t kStockpileX = 20;
constexpr std::int32_t kStockpileY = 14;
constexpr std::uint32_t kStockpileSide = 7;
constexpr std::uint32_t kStoneStackMax = 25;
constexpr int kItemsPerIsland = 100;
constexpr std::int32_t kIslandWidth = 48;
constexpr std::int32_t kIslandHeight = 36;
constexpr std::int64_t kLinkedIslands = 16;
constexpr std::int64_t kLoneIslands = 1'000;
constexpr std::uint64_t kWarmUpTicks = 100;
// Ticks timed: the same number with and without designations.
constexpr benchmark::IterationCount kLinkedTicks = 1'000;
constexpr benchmark::IterationCount kIslandTicks = 200;
constexpr std::uint8_t kSeed = 31;

// No client is subscribed to any area.
class NoRooms final : public systems::Rooms {
 public:
  Room find_room(std::string_view area) const override { return Room{area, 0, nullptr, nullptr}; }
  void send_frame_to_room(const Room&, const SharedEncodedMessage&, utils::FunctionRef<ServerMessage()>) override {}
  void broadcast_to_all(ServerMessage) override {}
  FramePool& frame_pool() override { return *pool_; }

 private:
  std::shared_ptr<FramePool> pool_ = FramePool::create();
};

// The island's stockpile, every open cell of it holding a full stack of stone and nothing else
// (the items the generator left there are taken away), so that no cell takes anything.
void full_stockpile(world::GameWorld& world, const std::string& owner, const std::string& area) {
  const world::Entity faction = world::find_or_create_faction(world, owner, owner);
  orders::create_faction_zone(world, faction, area, kStockpileX, kStockpileY, kStockpileSide, kStockpileSide,
                              ZoneType::Stockpile);
  for (std::uint32_t dy = 0; dy < kStockpileSide; ++dy) {
    for (std::uint32_t dx = 0; dx < kStockpileSide; ++dx) {
      const std::int32_t x = kStockpileX + static_cast<std::int32_t>(dx);
      const std::int32_t y = kStockpileY + static_cast<std::int32_t>(dy);
      if (world.cartographer.is_blocking(area, x, y)) continue;
      const std::span<const world::Entity> lying = world.entities_at(area, x, y);
      for (const world::Entity e : std::vector<world::Entity>(lying.begin(), lying.end())) {
        if (world.ecs.has<ItemStack>(e)) world.destroy_entity(e);
      }
      world.spawn("Stone", world::SpawnContext::at(area, x, y).with_stack_count(kStoneStackMax));
    }
  }
  world.finalize_destroy_list(world.take_destroy_list());
}

// Planks on open cells outside the stockpile, designated for hauling by the owner or not.
void waiting_planks(world::GameWorld& world, const std::string& owner, const std::string& area, bool designated) {
  int placed = 0;
  for (std::int32_t y = 0; y < kIslandHeight && placed < kItemsPerIsland; ++y) {
    for (std::int32_t x = 0; x < kIslandWidth && placed < kItemsPerIsland; x += 3) {
      const bool in_stockpile = x >= kStockpileX && x < kStockpileX + static_cast<std::int32_t>(kStockpileSide) &&
                                y >= kStockpileY && y < kStockpileY + static_cast<std::int32_t>(kStockpileSide);
      if (in_stockpile || world.cartographer.is_blocking(area, x, y) || world.tile_occupied(area, x, y)) continue;
      const std::optional<world::Entity> plank = world.spawn("Plank", world::SpawnContext::at(area, x, y));
      if (!plank) continue;
      if (designated) world::designate_entity(world, *plank, DesignationKind::Haul, owner);
      ++placed;
    }
  }
}

world::GameWorld stockpile_world(std::int64_t islands, bool linked, bool designated) {
  world::GameWorld world = bench::bundled_world(kSeed);
  std::vector<std::string> areas;
  for (std::int64_t i = 0; i < islands; ++i) {
    const std::string owner = "hauler" + std::to_string(i);
    const std::string area = bench::found_faction_island(world, owner, kColonistsPerIsland, false);
    full_stockpile(world, owner, area);
    waiting_planks(world, owner, area, designated);
    areas.push_back(area);
  }
  if (linked) {
    // A chain: the last cell of each island's top row leads to the first cell of the next one's.
    for (std::size_t i = 1; i < areas.size(); ++i) {
      world.cartographer.add_portal(areas[i - 1], {kIslandWidth - 1, 0}, areas[i], {0, 0});
    }
  }
  return world;
}

void run_ticks(benchmark::State& state, std::int64_t islands, bool linked) {
  world::GameWorld world = stockpile_world(islands, linked, state.range(0) != 0);
  systems::Pipeline pipeline;
  NoRooms rooms;
  const auto tick = [&] {
    ++world.tick;
    pipeline.run(world, rooms, world.tick);
  };
  for (std::uint64_t i = 0; i < kWarmUpTicks; ++i) tick();
  for (auto _ : state) tick();
  state.counters["pawns"] = static_cast<double>(world.ecs.count<Pawn>());
  state.counters["designated"] = static_cast<double>(world.ecs.count<Designated>());
}

void BM_FullStockpilesLinked(benchmark::State& state) { run_ticks(state, kLinkedIslands, true); }
BENCHMARK(BM_FullStockpilesLinked)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(kLinkedTicks);

void BM_FullStockpilesIslands(benchmark::State& state) { run_ticks(state, kLoneIslands, false); }
BENCHMARK(BM_FullStockpilesIslands)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(kIslandTicks);

}  // namespace

BENCHMARK_MAIN();
