// How long one save holds the game loop in a world of 184,800 entities or a few more: the loop
// builds the snapshot text (the world is needed for it), a writer thread then writes it, so the
// loop's share of a save is the text alone. The world is laid out as bench_world lays out its
// islands: generated islands of ten colonists each, seeded a hundred islands at a time, every fifth
// island a computer faction's with goals, as many as it takes to reach the entity count. Reported
// as milliseconds per save, with the entities and the megabytes of text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench_islands.hpp"
#include "save_text_timing.hpp"
#include "world/persistence/world_save.hpp"

namespace {

using namespace ormela;

constexpr std::size_t kEntities = 184800;
constexpr std::uint32_t kColonistsPerIsland = 10;
constexpr std::uint32_t kIslandsPerSeed = 100;
constexpr std::uint32_t kIslandsPerComputerFaction = 5;
constexpr std::uint8_t kFirstSeed = 11;

const world::GameWorld& held_world() {
  static const world::GameWorld world = [] {
    world::GameWorld out = bench::bundled_world(kFirstSeed);
    for (std::uint32_t i = 0; out.ecs.size() < kEntities; ++i) {
      if (i != 0 && i % kIslandsPerSeed == 0) {
        out.rng.generator = bench::seeded_generator(static_cast<std::uint8_t>(kFirstSeed + i / kIslandsPerSeed));
      }
      const bool computer = i % kIslandsPerComputerFaction == kIslandsPerComputerFaction - 1;
      bench::found_faction_island(out, (computer ? "npc" : "player") + std::to_string(i), kColonistsPerIsland,
                                  computer);
    }
    return out;
  }();
  return world;
}

// The loop's part of one save: the whole snapshot text of the world.
void BM_SaveHoldsTheLoop(benchmark::State& state) {
  const world::GameWorld& world = held_world();
  bench::time_save_text(state, world);
}
BENCHMARK(BM_SaveHoldsTheLoop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
