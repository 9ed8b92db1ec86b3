// Saving and loading a world of 100,000 entities (pawns with jobs and running tasks, item stacks,
// trees, zones, and their factions on 40 island maps): the walk of the world into snapshot text,
// the load with its reference passes and rebuild of derived state, and the whole save to disk
// with its flushes. Reported as milliseconds per save or load, with the bytes of text per second;
// RapidJSON's DOM parse and compact write of the same document, when its headers are installed,
// give the yardstick for the two.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/save_file.hpp"
#include "large_snapshot.hpp"
#include "save_text_timing.hpp"
#include "world/game_world.hpp"
#include "world/persistence/snapshot_codec.hpp"
#include "world/persistence/world_load.hpp"
#include "world/persistence/world_save.hpp"

#if ORMELA_BENCH_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#endif

namespace {

using namespace ormela;

const std::string& document() {
  static const std::string text = world::persistence::write_snapshot(bench::large_world()).text;
  return text;
}

world::GameWorld loaded_world() {
  world::GameWorld world(registry::Registry{}, world::Events{});
  if (std::optional<std::string> error = world::persistence::load_from_json(world, document())) std::abort();
  return world;
}

void BM_SaveToText(benchmark::State& state) {
  const world::GameWorld world = loaded_world();
  bench::time_save_text(state, world);
}
BENCHMARK(BM_SaveToText)->Unit(benchmark::kMillisecond);

// The same text made the way saves were made before they were written in one pass: a whole
// snapshot of copies of every saved component first, then its text. Kept as the yardstick of
// that change.
void BM_SaveByWholeSnapshot(benchmark::State& state) {
  const world::GameWorld world = loaded_world();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const world::persistence::SnapshotText text =
        world::persistence::write_snapshot(world::persistence::snapshot_world(world));
    bytes = text.text.size();
    benchmark::DoNotOptimize(text.text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_SaveByWholeSnapshot)->Unit(benchmark::kMillisecond);

void BM_LoadFromText(benchmark::State& state) {
  const std::string& text = document();
  world::GameWorld world(registry::Registry{}, world::Events{});
  for (auto _ : state) {
    if (world::persistence::load_from_json(world, text)) {
      state.SkipWithError("the document did not load");
      break;
    }
    benchmark::DoNotOptimize(world.ecs.size());
  }
  state.counters["entities"] = static_cast<double>(world.ecs.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LoadFromText)->Unit(benchmark::kMillisecond);

// The text and the durable write of the file (temporary file, flush, rename, flush of the folder),
// its pieces written in order as the server writes them.
void BM_SaveToDisk(benchmark::State& state) {
  const world::GameWorld world = loaded_world();
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("ormela-bench-save-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  world::persistence::SaveTextRoom room;
  for (auto _ : state) {
    world::persistence::SaveTextPieces save = world::persistence::save_to_pieces(world, room, nullptr);
    if (server::commands::write_file_durably(server::commands::system_file_system(), dir, "world.json",
                                             save.pieces)) {
      state.SkipWithError("the save failed");
      break;
    }
    room.region = world::persistence::kept_region(std::move(save));
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveToDisk)->Unit(benchmark::kMillisecond);

#if ORMELA_BENCH_RAPIDJSON
// RapidJSON reading the same document into its DOM.
void BM_RapidJsonDomParse(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    rapidjson::Document dom;
    dom.Parse(text.data(), text.size());
    if (dom.HasParseError()) {
      state.SkipWithError("RapidJSON refused the document");
      break;
    }
    benchmark::DoNotOptimize(dom.IsObject());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RapidJsonDomParse)->Unit(benchmark::kMillisecond);

// RapidJSON writing that DOM back as compact text, into a buffer with room for the whole text
// from the start, as the server's saves reserve theirs from the text before.
void BM_RapidJsonCompactWrite(benchmark::State& state) {
  rapidjson::Document dom;
  dom.Parse(document().data(), document().size());
  std::size_t bytes = 0;
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    buffer.Reserve(document().size());
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    dom.Accept(writer);
    bytes = buffer.GetSize();
    benchmark::DoNotOptimize(buffer.GetString());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_RapidJsonCompactWrite)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
