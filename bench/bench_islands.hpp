#pragma once

// Worlds of generated islands for the benchmarks: the bundled content with the game's behaviours
// and a seeded generator, and computer factions founded on islands of their own by the game's
// island generator.

#include <array>
#include <cstdint>
#include <string>

#include "bench_content.hpp"
#include "events/register.hpp"
#include "world/faction_ownership.hpp"
#include "colony/island_gen.hpp"
#include "world/game_world.hpp"
#include "colony/init.hpp"

namespace ormela::bench {

// A generator seeded from `seed` alone, the same on every run.
inline utils::ChaChaRng seeded_generator(std::uint8_t seed) {
  std::array<std::uint8_t, utils::ChaChaRng::kSeedBytes> bytes{};
  bytes[0] = seed;
  return utils::ChaChaRng(bytes);
}

// A world on the bundled content, with every behaviour registered and its generator seeded from
// `seed`, so that a benchmark lays out the same islands on every run.
inline world::GameWorld bundled_world(std::uint8_t seed) {
  world::Events events;
  events::register_behaviors(events);
  world::GameWorld world(bundled_registry(), std::move(events));
  world.rng.generator = seeded_generator(seed);
  return world;
}

// The faction `owner` (created when missing) on a generated island "map_{owner}" with
// `colonists` colonists; with `with_goals`, the faction pursues the goals of a computer faction
// there. Answers the island's area.
inline std::string found_faction_island(world::GameWorld& world, const std::string& owner, std::uint32_t colonists,
                                        bool with_goals) {
  const world::Entity faction = world::find_or_create_faction(world, owner, owner);
  std::string area = colony::init_island_for_faction(world, faction, owner, owner, colonists);
  if (with_goals) world.ecs.get<FactionGoals>(faction)->goals = colony::default_debug_faction_goals(area);
  return area;
}

}  // namespace ormela::bench
