// Writing and reading the snapshot document of a large world: 100,000 entities (pawns with jobs
// and running tasks, item stacks, trees, zones, and their factions) on 40 island maps. Reported as
// bytes of snapshot text per second each way.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "large_snapshot.hpp"
#include "world/persistence/snapshot_codec.hpp"

namespace {

using namespace ormela;
using namespace ormela::world::persistence;
using ormela::bench::large_world;

const WorldSnapshot& world() {
  static const WorldSnapshot snapshot = large_world();
  return snapshot;
}

void BM_WriteSnapshot(benchmark::State& state) {
  const WorldSnapshot& snapshot = world();  // built before the clock runs
  std::size_t bytes = 0;
  for (auto _ : state) {
    const SnapshotText text = write_snapshot(snapshot);
    bytes = text.text.size();
    benchmark::DoNotOptimize(text.text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.counters["document_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_WriteSnapshot)->Unit(benchmark::kMillisecond);

void BM_ReadSnapshot(benchmark::State& state) {
  const std::string text = write_snapshot(world()).text;
  for (auto _ : state) {
    const SnapshotRead read = read_snapshot(text);
    if (!read.snapshot) {
      state.SkipWithError(read.error.c_str());
      break;
    }
    benchmark::DoNotOptimize(read.snapshot->entities.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
  state.counters["document_MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ReadSnapshot)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
