// How long one save holds the game loop in a world of 184,800 entities or a few more. The loop
// builds the snapshot text (the world is needed for it) and hands it to a writer thread, which
// writes it; so the loop's share of a save is what the save keeper does for one SaveGame, from the
// request to the start of the write, with the server's helper threads. The world is laid out as
// bench_world lays out its islands (see saved_worlds.hpp). Reported as milliseconds per save,
// with the entities and the megabytes of text.
//
// Two cases: the first save after start-up, whose keeper has no memory of an earlier text (the
// memory the process freed before is given back to the system first, as a fresh server has none
// to reuse), and a later save, which reuses the memory of the one before.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "commands/save_keeper.hpp"
#include "network/connection_manager.hpp"
#include "freed_memory.hpp"
#include "saved_worlds.hpp"
#include "utils/share_workers.hpp"
#include "world/persistence/world_save.hpp"

namespace {

using namespace ormela;

const world::GameWorld& held_world() {
  static const world::GameWorld world = bench::island_world();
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

struct HoldSetup {
  NoDisk disk;
  utils::ShareWorkers helpers{utils::share_helpers_for_this_process()};
  server::commands::SaveSettings settings;
  server::network::ConnectionManager connections;
  HoldSetup() {
    settings.directory = std::filesystem::temp_directory_path();
    settings.file_system = &disk;
    settings.min_interval = std::chrono::nanoseconds(0);
    settings.workers = &helpers;
  }
};

// The loop's part of a later save: the keeper's handling of a SaveGame, the snapshot text built
// with the helper threads in the memory of the save before.
void BM_SaveHoldsTheLoop(benchmark::State& state) {
  const world::GameWorld& world = held_world();
  HoldSetup setup;
  server::commands::SaveKeeper keeper(setup.settings);
  keeper.request(kRequester, world, setup.connections);
  keeper.finish(setup.connections);
  for (auto _ : state) {
    keeper.request(kRequester, world, setup.connections);
    state.PauseTiming();
    keeper.finish(setup.connections);
    state.ResumeTiming();
  }
  state.counters["entities"] = static_cast<double>(world.ecs.size());
}
BENCHMARK(BM_SaveHoldsTheLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// The loop's part of the first save after start-up: a keeper of its own each time, and the
// memory of the keeper before given back to the system.
void BM_FirstSaveHoldsTheLoop(benchmark::State& state) {
  const world::GameWorld& world = held_world();
  HoldSetup setup;
  for (auto _ : state) {
    state.PauseTiming();
    auto keeper = std::make_unique<server::commands::SaveKeeper>(setup.settings);
    keeper->start_writer();  // as the server does at start-up
    if (!bench::give_freed_memory_back()) {
      state.SkipWithError("the allocator did not give its freed memory back");
      return;
    }
    state.ResumeTiming();
    keeper->request(kRequester, world, setup.connections);
    state.PauseTiming();
    keeper->finish(setup.connections);
    keeper.reset();
    state.ResumeTiming();
  }
  state.counters["entities"] = static_cast<double>(world.ecs.size());
}
BENCHMARK(BM_FirstSaveHoldsTheLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The text alone on the loop's thread, in the memory of the save before: what the helper threads
// share out.
void BM_SaveTextOneThread(benchmark::State& state) {
  const world::GameWorld& world = held_world();
  world::persistence::SaveTextRoom room;
  room.region = world::persistence::kept_region(world::persistence::save_to_pieces(world, room, nullptr));
  std::size_t bytes = 0;
  for (auto _ : state) {
    world::persistence::SaveTextPieces save = world::persistence::save_to_pieces(world, room, nullptr);
    bytes = save.size();
    benchmark::DoNotOptimize(save.pieces.data());
    room.region = world::persistence::kept_region(std::move(save));
  }
  state.counters["entities"] = static_cast<double>(world.ecs.size());
  state.counters["document_MB"] = static_cast<double>(bytes) / 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_SaveTextOneThread)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
