#pragma once

// Small worlds for the save and load tests: entities stored directly with the components a case
// needs, with or without an id, and no behaviours registered.

#include <string>
#include <string_view>
#include <utility>

#include "world/game_world.hpp"
#include "world/persistence/saved_records.hpp"

namespace ormela::world::persistence::test {

inline world::GameWorld bare_world() { return world::GameWorld(registry::Registry{}, world::Events{}); }

// A new entity holding the components (placed by the world when they hold a position),
// registered under `id`.
template <class... Cs>
world::Entity add(world::GameWorld& world, std::string_view id, Cs&&... components) {
  const world::Entity e = world.store_entity(std::forward<Cs>(components)...);
  world.register_id(e, std::string(id));
  return e;
}

// A saved entity with its id and nothing else.
inline SavedEntity only_id(std::string id) {
  SavedEntity e;
  e.id = std::move(id);
  return e;
}

}  // namespace ormela::world::persistence::test
