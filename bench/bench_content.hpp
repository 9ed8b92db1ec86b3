#pragma once

// Content for the benchmark programs: the registry of the bundled data folder, small definitions
// built in code, and worlds of generated islands.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <array>
#include <initializer_list>
#include <string>
#include <utility>
#include <variant>

#include "colony/island_gen.hpp"
#include "events/register.hpp"
#include "faction/mod.hpp"
#include "registry/registry.hpp"
#include "world/game_world.hpp"

namespace ormela::bench {

// The registry of the repository's data folder; a load failure ends the program with its message.
inline Registry bundled_registry() {
  RegistryLoadResult loaded = Registry::load(std::filesystem::path(ORMELA_SOURCE_DIR) / "data");
  if (auto* error = std::get_if<std::string>(&loaded)) {
    std::fprintf(stderr, "%s\n", error->c_str());
    std::abort();
  }
  return std::move(std::get<Registry>(loaded));
}

// A definition named after its id, drawn from the sprite cell given, one cell large.
inline EntityDef plain_def(std::string id, SpriteRef sprite = {1, 1}, std::uint32_t layer = 2) {
  EntityDef def;
  def.id = std::move(id);
  def.display_name = def.id;
  def.sprite = sprite;
  def.render = {1, 1, layer};
  return def;
}

// A haulable item kind stacking up to `max`.
inline EntityDef item_def(std::string id, std::uint32_t max) {
  EntityDef def = plain_def(std::move(id));
  def.haulable = true;
  def.item_stack = ItemStackDef{max};
  return def;
}

// A pawn kind.
inline EntityDef pawn_def(std::string id, SpriteRef sprite = {10, 1}) {
  EntityDef def = plain_def(std::move(id), sprite, 4);
  def.is_pawn = true;
  return def;
}

inline Registry registry_of(std::initializer_list<EntityDef> defs) {
  Registry registry;
  for (const EntityDef& def : defs) registry.entities.emplace(def.id, def);
  return registry;
}

// A world of the bundled content with every behaviour registered and its generator seeded from
// `seed`, holding `islands` generated islands: island i belongs to the faction "bench{i}" and has
// `colonists` colonists. `on_island(world, i, faction, area)` runs after each island is made, before the
// next one draws from the generator, so what it spawns is part of a repeatable world.
template <class OnIsland>
world::GameWorld islands_world(std::int64_t islands, std::uint32_t colonists, std::uint8_t seed,
                               OnIsland&& on_island) {
  events::Events events;
  events::register_behaviors(events);
  world::GameWorld world(bundled_registry(), std::move(events));
  std::array<std::uint8_t, ChaChaRng::kSeedBytes> seed_bytes{};
  seed_bytes[0] = seed;
  world.rng.generator = ChaChaRng(seed_bytes);
  for (std::int64_t i = 0; i < islands; ++i) {
    const std::string owner = "bench" + std::to_string(i);
    const world::Entity faction = faction::find_or_create_faction(world, owner, owner);
    const std::string area = utils::init_island_for_faction(world, faction, owner, owner, colonists);
    on_island(world, i, faction, area);
  }
  return world;
}

inline world::GameWorld islands_world(std::int64_t islands, std::uint32_t colonists, std::uint8_t seed) {
  return islands_world(islands, colonists, seed, [](world::GameWorld&, std::int64_t, world::Entity, const std::string&) {});
}

}  // namespace ormela::bench
