#pragma once

// The worlds of the save benchmarks: islands as bench_world lays them out, 184,800 entities or a
// few more, and a world of 1,700,000 bare records, the largest an operator has saved.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "bench_islands.hpp"
#include "world/game_world.hpp"
#include "world/persistence/world_load.hpp"

namespace ormela::bench {

constexpr std::size_t kIslandWorldEntities = 184800;
constexpr std::uint32_t kColonistsPerIsland = 10;
constexpr std::uint32_t kIslandsPerSeed = 100;
constexpr std::uint32_t kIslandsPerComputerFaction = 5;
constexpr std::uint8_t kFirstIslandSeed = 11;
constexpr std::size_t kBareRecords = 1700000;

// Generated islands of ten colonists each, seeded a hundred islands at a time, every fifth island
// a computer faction's with goals, as many as it takes to reach kIslandWorldEntities.
inline world::GameWorld island_world() {
  world::GameWorld out = bundled_world(kFirstIslandSeed);
  for (std::uint32_t i = 0; out.ecs.size() < kIslandWorldEntities; ++i) {
    if (i != 0 && i % kIslandsPerSeed == 0) {
      out.rng.generator = seeded_generator(static_cast<std::uint8_t>(kFirstIslandSeed + i / kIslandsPerSeed));
    }
    const bool computer = i % kIslandsPerComputerFaction == kIslandsPerComputerFaction - 1;
    found_faction_island(out, (computer ? "npc" : "player") + std::to_string(i), kColonistsPerIsland, computer);
  }
  return out;
}

// kBareRecords entities with an id and nothing else, loaded from their snapshot text.
inline world::GameWorld bare_record_world() {
  std::string text = R"({"version":1,"current_tick":0,"maps":[],"portals":[],"entities":[)";
  for (std::size_t i = 0; i < kBareRecords; ++i) {
    if (i != 0) text += ',';
    text += R"({"id":"e)" + std::to_string(i) + R"("})";
  }
  text += "]}";
  world::GameWorld world(registry::Registry{}, world::Events{});
  if (world::persistence::load_from_json(world, text)) std::abort();
  return world;
}

}  // namespace ormela::bench
