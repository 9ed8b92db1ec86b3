// How long one save holds the game loop in a world of 184,800 entities or a few more. The loop
// builds the snapshot text (the world is needed for it) and hands it to a writer thread, which
// writes it; so the loop's share of a save is what the save keeper does for one SaveGame, from the
// request to the start of the write. The world is laid out as bench_world lays out its islands:
// generated islands of ten colonists each, seeded a hundred islands at a time, every fifth island
// a computer faction's with goals, as many as it takes to reach the entity count. Reported as
// milliseconds per save, with the entities and the megabytes of text.
//
// Saves come at most every ten seconds, each of much the same size, so the keeper reuses the
// memory of the last: the timed saves follow an untimed first one, as a server's saves do.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "bench_islands.hpp"
#include "commands/save_keeper.hpp"
#include "network/connection_manager.hpp"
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

// A disk that takes every write at once: the writer's work is not the loop's.
class NoDisk : public server::commands::SaveFileSystem {
 public:
  int open_directory(const std::filesystem::path&, int& fd) override {
    fd = kFakeDescriptor;
    return 0;
  }
  int create_new(int, const std::string&, int& fd) override {
    fd = kFakeDescriptor;
    return 0;
  }
  int write_some(int, const char*, std::size_t size, std::size_t& written) override {
    written = size;
    return 0;
  }
  int sync(int) override { return 0; }
  int close(int) override { return 0; }
  int rename_within(int, const std::string&, const std::string&) override { return 0; }
  int remove_within(int, const std::string&) override { return 0; }

 private:
  static constexpr int kFakeDescriptor = 3;
};

constexpr std::uint64_t kRequester = 1;

// The loop's part of one save: the keeper's handling of a SaveGame, the snapshot text built with
// its threads in the memory of the save before.
void BM_SaveHoldsTheLoop(benchmark::State& state) {
  const world::GameWorld& world = held_world();
  NoDisk disk;
  server::commands::SaveSettings settings;
  settings.directory = std::filesystem::temp_directory_path();
  settings.file_system = &disk;
  settings.min_interval = std::chrono::nanoseconds(0);
  server::commands::SaveKeeper keeper(settings);
  server::network::ConnectionManager connections;
  keeper.request(kRequester, world, connections);
  keeper.finish(connections);
  for (auto _ : state) {
    keeper.request(kRequester, world, connections);
    state.PauseTiming();
    keeper.finish(connections);
    state.ResumeTiming();
  }
  state.counters["entities"] = static_cast<double>(world.ecs.size());
}
BENCHMARK(BM_SaveHoldsTheLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// The text alone on the loop's thread, in the memory of the save before: what the keeper's
// threads share out.
void BM_SaveTextOneThread(benchmark::State& state) {
  const world::GameWorld& world = held_world();
  world::persistence::SaveTextRoom room;
  room.text = world::persistence::save_to_json(world, room, nullptr).text;
  std::size_t bytes = 0;
  for (auto _ : state) {
    world::persistence::WorldSaveText save = world::persistence::save_to_json(world, room, nullptr);
    bytes = save.text.size();
    benchmark::DoNotOptimize(save.text.data());
    room.text = std::move(save.text);
  }
  state.counters["entities"] = static_cast<double>(world.ecs.size());
  state.counters["document_MB"] = static_cast<double>(bytes) / 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_SaveTextOneThread)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
