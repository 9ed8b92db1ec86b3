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

// The same text as it is written to a file: the document is its pieces one after the other (the
// head with the maps and portals, the entity list in pieces of kSavedEntitiesPerPiece records, the
// end), never copied into one buffer.
struct SaveTextPieces {
  std::vector<std::string> pieces;
  std::optional<std::string> refusal;  // as WorldSaveText's
  // The document's length in bytes.
  std::size_t size() const;
};

// Memory kept from one save to the next, so that saves of a world of much the same size ask for
// little after the first: the buffers of the last text's pieces, which whoever took the text gives
// back (at most one text's worth), the list of the entities saved, and how many bytes a saved
// entity took, from which a piece without a buffer reserves its room.
struct SaveTextRoom {
  std::vector<std::string> pieces;
  std::vector<world::Entity> entities;
  std::size_t bytes_per_entity = 0;
};

// The saved entities whose records make one piece of the list: pieces of a few thousand records
// keep every sharing thread busy to the end.
inline constexpr std::size_t kSavedEntitiesPerPiece = 2048;
// The room a piece reserves per record before any save has shown how long records are: small, so
// a first save touches little more memory than its text (a piece that needs more grows).
inline constexpr std::size_t kFirstSaveBytesPerEntity = 8;

// The text in pieces, written in the buffers of `room` (its pieces are taken: give them back for
// the next save). With `workers` the entity pieces are written by the workers and the calling
// thread at once; the world must not change until this returns. A failure (out of memory) is
// thrown, and the room's buffers are gone with it.
SaveTextPieces save_to_pieces(const world::GameWorld& world, SaveTextRoom& room, utils::ShareWorkers* workers);

// Lets go of the memory of pieces much larger than their text, so that what a room keeps between
// saves is about one text's worth.
void trim_kept_pieces(std::vector<std::string>& pieces);

}  // namespace ormela::world::persistence
