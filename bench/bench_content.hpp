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
inline registry::Registry bundled_registry() {
  registry::RegistryLoadResult loaded = registry::Registry::load(std::filesystem::path(ORMELA_SOURCE_DIR) / "data");
  if (auto* error = std::get_if<std::string>(&loaded)) {
    std::fprintf(stderr, "%s\n", error->c_str());
    std::abort();
  }
  return std::move(std::get<registry::Registry>(loaded));
}

// A definition named after its id, drawn from the sprite cell given, one cell large.
inline registry::EntityDef plain_def(std::string id, registry::SpriteRef sprite = {1, 1}, std::uint32_t layer = 2) {
  registry::EntityDef def;
  def.id = std::move(id);
  def.display_name = def.id;
  def.sprite = sprite;
  def.render = {1, 1, layer};
  return def;
}

// A haulable item kind stacking up to `max`.
inline registry::EntityDef item_def(std::string id, std::uint32_t max) {
  registry::EntityDef def = plain_def(std::move(id));
  def.haulable = true;
  def.item_stack = registry::ItemStackDef{max};
  return def;
}

// A pawn kind.
inline registry::EntityDef pawn_def(std::string id, registry::SpriteRef sprite = {10, 1}) {
  registry::EntityDef def = plain_def(std::move(id), sprite, 4);
  def.is_pawn = true;
  return def;
}

inline registry::Registry registry_of(std::initializer_list<registry::EntityDef> defs) {
  registry::Registry registry;
  for (const registry::EntityDef& def : defs) registry.entities.emplace(def.id, def);
  return registry;
}

}  // namespace ormela::bench
