#pragma once

// Saving: a read-only walk of the world into one snapshot, and its text. Nothing in the world is
// touched: no component, id, map or counter changes, no event is raised, nothing is marked changed
// and the random generator is not drawn from.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/mapped_region.hpp"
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
// head, the maps in pieces of a few megabytes, the portals, the entity list in pieces of
// kSavedEntitiesPerPiece records, the end), never copied into one buffer. The pieces lie in the
// memory the text holds: one region laid out in the pieces' rooms, and a buffer of its own for a
// piece that outgrew its room. Move-only: the pieces stay where they are when it moves.
struct SaveTextPieces {
  std::vector<std::string_view> pieces;
  std::optional<std::string> refusal;  // as WorldSaveText's
  utils::MappedRegion region;
  std::vector<std::string> outgrown;  // by piece: the text of a piece that outgrew its room
  // The document's length in bytes.
  std::size_t size() const;
};

// How long each piece of the last text was, by its kind, from which the next save lays out the
// rooms of its pieces.
struct SavePieceSizes {
  std::size_t head = 0;
  std::vector<std::size_t> maps;
  std::size_t portals = 0;
  std::vector<std::size_t> entities;
};

// Memory kept from one save to the next, so that saves of a world of much the same size ask for
// little after the first: the region of the last text (which whoever took the text gives back,
// see kept_region), the length of its pieces, the list of the entities saved, and how many bytes a
// saved entity took, from which a piece of entities without an earlier length reserves its room.
struct SaveTextRoom {
  utils::MappedRegion region;
  SavePieceSizes sizes;
  std::vector<world::Entity> entities;
  std::size_t bytes_per_entity = 0;
};

// The saved entities whose records make one piece of the list: pieces of a few thousand records
// keep every sharing thread busy to the end.
inline constexpr std::size_t kSavedEntitiesPerPiece = 2048;
// The room a piece reserves per record when there are no records to tell how long they are.
inline constexpr std::size_t kFirstSaveBytesPerEntity = 8;

// The text in pieces, written in the region of `room` (taken: give it back for the next save) or,
// when that is too small, in a new one. With `workers` the map and entity pieces are written by
// the workers and the calling thread at once; the world must not change until this returns. A
// failure (out of memory) is thrown, and the room's region is gone with it.
SaveTextPieces save_to_pieces(const world::GameWorld& world, SaveTextRoom& room, utils::ShareWorkers* workers);

// The region of a written text as a room keeps it for the next save: the memory past the rooms that
// the next save of a world of the same size lays out goes back to the system, so that about one
// text's worth is kept between saves. The pieces' own buffers go with `save`.
utils::MappedRegion kept_region(SaveTextPieces save);

}  // namespace ormela::world::persistence
