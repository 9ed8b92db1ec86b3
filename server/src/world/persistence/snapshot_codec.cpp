#include "world/persistence/snapshot_codec.hpp"

#include "world/persistence/json_reader.hpp"
#include "world/persistence/json_writer.hpp"
#include "world/persistence/saved_record_tables.hpp"

namespace ormela::world::persistence {
namespace {

// Rough sizes of the written parts, generous rather than short: a saved entity takes a few
// hundred bytes (a pawn over a thousand, an item under three hundred), a tile its name in quotes.
constexpr std::size_t kDocumentBytes = 128;
constexpr std::size_t kBytesPerMap = 160;
constexpr std::size_t kBytesPerTile = 9;
constexpr std::size_t kBytesPerPortal = 96;
constexpr std::size_t kBytesPerEntity = 512;
// Bytes of text per saved entity in a typical save, for the room the entity list is given before
// it is read: growing a list of large records copies all of them at every step. A save of smaller
// records still grows the list from there; one that is mostly maps reserves no more entities than
// its text would hold.
constexpr std::size_t kTypicalBytesPerReadEntity = 400;

std::size_t estimated_size(const WorldSnapshot& snapshot) {
  std::size_t bytes = kDocumentBytes + snapshot.portals.size() * kBytesPerPortal +
                      snapshot.entities.size() * kBytesPerEntity;
  for (const SavedMap& map : snapshot.maps) {
    bytes += kBytesPerMap;
    for (const auto& row : map.grid) bytes += row.size() * kBytesPerTile;
  }
  return bytes;
}

}  // namespace

SnapshotText write_snapshot(const WorldSnapshot& snapshot) {
  JsonWriter w(estimated_size(snapshot));
  Json<WorldSnapshot>::write(w, snapshot);
  const bool non_finite = w.wrote_non_finite();
  return {w.take(), non_finite};
}

SnapshotRead read_snapshot(std::string_view text) {
  JsonReader r(text);
  try {
    WorldSnapshot snapshot;
    snapshot.entities.reserve(text.size() / kTypicalBytesPerReadEntity);
    Json<WorldSnapshot>::read(r, snapshot);
    r.finish();
    return {std::move(snapshot), {}};
  } catch (const JsonReadFailure& failure) {
    return {std::nullopt, fault_text(text, failure.fault())};
  }
}

}  // namespace ormela::world::persistence
