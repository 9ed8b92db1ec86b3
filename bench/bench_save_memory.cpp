// The memory a save needs beside the world: the peak resident memory of the first save after
// start-up (the snapshot text built with the helper threads, written to a file of a temporary
// folder and the folder trimmed), against the resident memory just before it. Worlds of 184,800
// entities on generated islands and of 1,700,000 bare records (see saved_worlds.hpp). The aim is
// a peak of at most the memory before plus 2.5 times the text; reported as megabytes before, at
// the peak and of the text, and the peak's growth in texts ("growth_per_text").
//
// The peak is the process's high-water mark, which Linux resets on request
// (/proc/self/clear_refs), after the memory freed while the world was made has been given back.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "commands/save_keeper.hpp"
#include "network/connection_manager.hpp"
#include "freed_memory.hpp"
#include "saved_worlds.hpp"
#include "utils/share_workers.hpp"

namespace {

using namespace ormela;

constexpr double kBytesPerMegabyte = 1e6;
constexpr double kBytesPerKibibyte = 1024.0;
constexpr std::uint64_t kRequester = 1;

// A figure of /proc/self/status in bytes ("VmRSS", "VmHWM"); 0 when it cannot be read.
double status_bytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) * kBytesPerKibibyte;
  }
  return 0;
}

// Starts a new high-water mark at the resident memory of now.
bool reset_peak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  return static_cast<bool>(clear.flush());
}

void measure_first_save(benchmark::State& state, const world::GameWorld& world) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("ormela-bench-save-memory-" + std::to_string(::getpid()));
  utils::ShareWorkers helpers(utils::share_helpers_for_this_process());
  server::commands::SaveSettings settings;
  settings.directory = dir;
  settings.workers = &helpers;
  server::network::ConnectionManager connections;
  double base = 0;
  double peak = 0;
  for (auto _ : state) {
    std::filesystem::remove_all(dir);
    if (!bench::give_freed_memory_back()) {
      state.SkipWithError("the allocator did not give its freed memory back");
      return;
    }
    if (!reset_peak()) {
      state.SkipWithError("the high-water mark cannot be reset here");
      return;
    }
    base = status_bytes("VmRSS");
    {
      server::commands::SaveKeeper keeper(settings);
      keeper.request(kRequester, world, connections);
      keeper.finish(connections);
    }
    peak = status_bytes("VmHWM");
  }
  std::uintmax_t text = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) text += entry.file_size();
  std::filesystem::remove_all(dir);
  if (text == 0) {
    state.SkipWithError("the save was not written");
    return;
  }
  state.counters["base_MB"] = base / kBytesPerMegabyte;
  state.counters["peak_MB"] = peak / kBytesPerMegabyte;
  state.counters["text_MB"] = static_cast<double>(text) / kBytesPerMegabyte;
  state.counters["growth_per_text"] = (peak - base) / static_cast<double>(text);
}

void BM_SavePeakMemoryIslands(benchmark::State& state) {
  static const world::GameWorld world = bench::island_world();
  measure_first_save(state, world);
}
BENCHMARK(BM_SavePeakMemoryIslands)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SavePeakMemoryBareRecords(benchmark::State& state) {
  static const world::GameWorld world = bench::bare_record_world();
  measure_first_save(state, world);
}
BENCHMARK(BM_SavePeakMemoryBareRecords)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
