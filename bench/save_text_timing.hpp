#pragma once

// Times the loop's part of a save, the whole snapshot text of a world, and reports the world's
// size and the document's.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <utility>

#include "world/game_world.hpp"
#include "world/persistence/world_save.hpp"

namespace ormela::bench {

// Each text is built in pieces in the memory of the one before, as the server's saves are.
inline void time_save_text(benchmark::State& state, const world::GameWorld& world) {
  std::size_t bytes = 0;
  world::persistence::SaveTextRoom room;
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

}  // namespace ormela::bench
