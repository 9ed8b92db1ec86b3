#pragma once

// Saving: a read-only walk of the world into one snapshot, and its text. Nothing in the world is
// touched: no component, id, map or counter changes, no event is raised, nothing is marked changed
// and the random generator is not drawn from.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "utils/share_workers.hpp"
#include "world/game_world.hpp"
#include "world/persistence/saved_records.hpp"

namespace ormela::world::persistence {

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

// Memory kept from one save to the next, so that saves of a world of much the same size ask for
// none after the first: the text's buffer, which whoever took the last text gives back, the list
// of the entities saved, and the buffers of the pieces that list is written in when threads share
// the work.
struct SaveTextRoom {
  std::string text;
  std::vector<world::Entity> entities;
  std::vector<std::string> pieces;
};

// The saved entities whose records make one piece of the list when threads share the writing:
// pieces of a few thousand records keep every thread busy to the end.
inline constexpr std::size_t kSavedEntitiesPerPiece = 2048;

// The same text, written in `room` (its text is taken: give it back for the next save). With
// `workers` the entity list is written in pieces by the workers and the calling
// thread at once, then joined in store order; the world must not change until this returns.
WorldSaveText save_to_json(const world::GameWorld& world, SaveTextRoom& room, utils::ShareWorkers* workers);

}  // namespace ormela::world::persistence
