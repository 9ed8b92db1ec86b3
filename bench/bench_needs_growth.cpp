// The needs slot and the growth slot on a large world: 1,000 pawns whose hunger, tiredness and mood
// move every tick, and 10,000 plants (half berry bushes that become harvestable, half trees that
// become choppable) growing on every growth run. The needs slot runs every tick; the growth slot
// every 100 ticks, so its share of a tick is a hundredth of a run.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "events/register.hpp"
#include "systems/growth.hpp"
#include "systems/needs.hpp"
#include "world/game_world.hpp"

namespace {

using namespace ormela;

constexpr std::int64_t kPawns = 1000;
constexpr std::int64_t kPlants = 10000;
constexpr std::uint32_t kStages = 4;

registry::Registry plant_registry() {
  registry::Registry registry;
  registry::EntityDef bush;
  bush.id = "Berry bush";
  bush.harvestable = registry::HarvestableDef{30};
  bush.growable = registry::GrowableDef{10.0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, std::nullopt};
  registry.entities.insert_or_assign(bush.id, bush);
  registry::EntityDef tree;
  tree.id = "Tree";
  tree.choppable = registry::ChoppableDef{80};
  tree.growable = registry::GrowableDef{10.0, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}, 1u};
  registry.entities.insert_or_assign(tree.id, tree);
  return registry;
}

world::GameWorld living_world() {
  world::Events events;
  events::register_behaviors(events);
  world::GameWorld world(plant_registry(), std::move(events));
  for (std::int64_t i = 0; i < kPawns; ++i) {
    // Far from their maximum: nobody starves while the benchmark runs.
    world.store_entity(Pawn{}, Hunger{0.0, 1e12}, Tiredness{0.0, 1e12}, Mood{1e12});
  }
  for (std::int64_t i = 0; i < kPlants; ++i) {
    const bool bush = i % 2 == 0;
    // Growth spread over the whole range, so every run sees stage changes, ripening and unripe plants.
    const double current = static_cast<double>(i % 21) * 0.5;
    const world::Entity plant = world.ecs.spawn(EntityType(bush ? "Berry bush" : "Tree"),
                                                Growable{current, 10.0, 0, kStages}, Render{0, 0, 1, 1, 1});
    world.ecs.insert(plant, GrowthSprites{{{0, 0}, {1, 0}, {2, 0}, {3, 0}}});
  }
  return world;
}

void BM_NeedsSlot(benchmark::State& state) {
  world::GameWorld world = living_world();
  for (auto _ : state) {
    systems::needs_system(world);
    world.dirty.clear();
  }
  state.counters["pawns"] = static_cast<double>(kPawns);
}
BENCHMARK(BM_NeedsSlot)->Unit(benchmark::kMillisecond);

// One growth run. The plants are set back to their starting growth between runs (untimed), so
// every run does the same work.
void BM_GrowthRun(benchmark::State& state) {
  world::GameWorld world = living_world();
  const std::vector<world::Entity> plants = world.ecs.collect<Growable>();
  for (auto _ : state) {
    systems::growth_system(world);
    state.PauseTiming();
    for (std::size_t i = 0; i < plants.size(); ++i) {
      world.ecs.get<Growable>(plants[i])->current = static_cast<double>(i % 21) * 0.5;
    }
    world.dirty.clear();
    state.ResumeTiming();
  }
  state.counters["plants"] = static_cast<double>(kPlants);
}
BENCHMARK(BM_GrowthRun)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
