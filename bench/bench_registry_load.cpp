// Loading a data directory of 2,000 entity files (plain and extending ones, with sections and
// yields), plus the bundled content.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "registry/registry.hpp"

namespace {

constexpr int kEntityFiles = 2000;
// The remainder picked is 3, so the parent has remainder 2 and is a plain file: Kind3 extends
// Kind2, and no chain is longer than one step. Of 2,000 files, 500 extend.
constexpr int kExtendsEvery = 4;  // every fourth file derives from the one before it

std::filesystem::path make_data_dir() {
  // The process id keeps runs at the same time apart; clearing the directory first stops files
  // left under a reused id from being loaded too.
  const auto root = std::filesystem::temp_directory_path() / ("ormela-bench-registry-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "entities");
  for (int i = 0; i < kEntityFiles; ++i) {
    const std::string id = "Kind" + std::to_string(i);
    // The stream closes at the end of each pass, also on continue, so every file is written out
    // before the load starts.
    std::ofstream out(root / "entities" / (id + ".toml"));
    if (i % kExtendsEvery == kExtendsEvery - 1) {
      // Sprites fill rows of 16: file 35 gets [3, 2].
      out << "id = \"" << id << "\"\nextends = \"Kind" << i - 1 << "\"\ndisplay_name = \"Kind " << i
          << "\"\nsprite = [" << i % 16 << ", " << i / 16 << "]\n";
      continue;
    }
    // Yields and requirements name Kind0, which the first pass writes as a plain file.
    out << "id = \"" << id << "\"\ndisplay_name = \"Kind " << i << "\"\nsprite = { x = " << i % 16 << ", y = " << i / 16
        << " }\nrender = { width = 1, height = 1, layer = 2 }\nblocking = true\n"
        << "chop_yields = [{ type = \"Kind0\", count = 2, chance = 0.5 }]\n\n"
        << "[choppable]\nwork_required = 60\n\n"
        << "[buildable]\nrequirements = [{ type = \"Kind0\", count = 3 }]\nwork_required = 40\n\n"
        << "[edible]\nnutrition = 12.5\nperishable_hours = 24\n";
  }
  return root;
}

// Loads the content under `root` once an iteration; a refused load ends the run as an error.
void load_each_iteration(benchmark::State& state, const std::filesystem::path& root) {
  for (auto _ : state) {
    ormela::registry::RegistryLoadResult result = ormela::registry::Registry::load(root);
    if (std::holds_alternative<std::string>(result)) {
      state.SkipWithError(std::get<std::string>(result).c_str());
      // The library requires leaving the loop by hand after an error is reported inside it.
      break;
    }
    benchmark::DoNotOptimize(result);
  }
}

void BM_LoadGeneratedEntities(benchmark::State& state) {
  // Built before the timed loop, so writing the files is not measured.
  const auto root = make_data_dir();
  load_each_iteration(state, root);
  state.SetItemsProcessed(state.iterations() * kEntityFiles);
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_LoadGeneratedEntities)->Unit(benchmark::kMillisecond);

void BM_LoadBundledContent(benchmark::State& state) {
  const auto root = std::filesystem::path(ORMELA_SOURCE_DIR) / "data";
  load_each_iteration(state, root);
}
BENCHMARK(BM_LoadBundledContent)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
