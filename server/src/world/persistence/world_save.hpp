#pragma once

// Saving: a read-only walk of the world into one snapshot, and its text. Nothing in the world is
// touched: no component, id, map or counter changes, no event is raised, nothing is marked changed
// and the random generator is not drawn from.

#include <optional>
#include <string>

#include "world/game_world.hpp"
#include "world/persistence/saved_records.hpp"

namespace ormela::persistence {

// The maps, the portal edges, every entity that has a string id with copies of its saved
// components, and the tick. Entity handles become string ids: a job's or task's entity without an
// id becomes the empty id, an excluded entity without one is left out, and a faction membership
// whose faction has no id is not saved.
WorldSnapshot snapshot_world(const world::GameWorld& world);

struct WorldSaveText {
  std::string text;
  // Set when the snapshot holds a number that is not finite: such a text would not load again,
  // so it must not be written as a save. Names the first entity that holds one.
  std::optional<std::string> refusal;
};

// The snapshot of the world written as one compact JSON line.
WorldSaveText save_to_json(const world::GameWorld& world);

}  // namespace ormela::persistence
