#include "world/persistence/snapshot_codec.hpp"

#include "world/persistence/json_reader.hpp"
#include "world/persistence/json_writer.hpp"
#include "world/persistence/save_text_sizes.hpp"
#include "world/persistence/saved_record_tables.hpp"

namespace ormela::world::persistence {
namespace {

// Bytes of text per saved entity in a typical save, for the room the entity list is given before
// it is read: growing a list of large records copies all of them at every step. A save of smaller
// records still grows the list from there; one that is mostly maps reserves no more entities than
// its text would hold.
constexpr std::size_t kTypicalBytesPerReadEntity = 400;

std::size_t estimated_size(const WorldSnapshot& snapshot) {
  std::size_t bytes = kSaveDocumentBytes + snapshot.portals.size() * kSaveBytesPerPortal +
                      snapshot.entities.size() * kSaveBytesPerEntity;
  for (const SavedMap& map : snapshot.maps) {
    bytes += kSaveBytesPerMap;
    for (const auto& row : map.grid) bytes += row.size() * kSaveBytesPerTile;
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
