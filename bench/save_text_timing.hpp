#pragma once

// Times the loop's part of a save, the whole snapshot text of a world, and reports the world's
// size and the document's.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "world/game_world.hpp"
#include "world/persistence/world_save.hpp"

namespace ormela::bench {

inline void time_save_text(benchmark::State& state, const world::GameWorld& world) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    const world::persistence::WorldSaveText save = world::persistence::save_to_json(world);
    bytes = save.text.size();
    benchmark::DoNotOptimize(save.text.data());
  }
  state.counters["entities"] = static_cast<double>(world.ecs.size());
  state.counters["document_MB"] = static_cast<double>(bytes) / 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

}  // namespace ormela::bench
