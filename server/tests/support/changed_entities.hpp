#pragma once

// The world's changed set as a plain set of handles, for comparing it with the handles a test
// expects to be marked.

#include <unordered_set>

#include "world/game_world.hpp"

namespace ormela::testing_support {

inline std::unordered_set<world::Entity> changed_entities(const world::GameWorld& world) {
  std::unordered_set<world::Entity> out;
  world.dirty.for_each([&out](world::Entity e) { out.insert(e); });
  return out;
}

}  // namespace ormela::testing_support
