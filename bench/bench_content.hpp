#pragma once

// Content for the benchmark programs: the registry of the bundled data folder, and small
// definitions built in code.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <variant>

#include "registry/registry.hpp"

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

}  // namespace ormela::bench
