#include "world/persistence/snapshot_codec.hpp"

#include "world/persistence/json_reader.hpp"
#include "world/persistence/json_writer.hpp"
#include "world/persistence/saved_record_tables.hpp"

namespace ormela::persistence {

SnapshotText write_snapshot(const WorldSnapshot& snapshot) {
  JsonWriter w;
  Json<WorldSnapshot>::write(w, snapshot);
  const bool non_finite = w.wrote_non_finite();
  return {w.take(), non_finite};
}

SnapshotRead read_snapshot(std::string_view text) {
  JsonReader r(text);
  try {
    WorldSnapshot snapshot;
    Json<WorldSnapshot>::read(r, snapshot);
    r.finish();
    return {std::move(snapshot), {}};
  } catch (const JsonReadFailure& failure) {
    return {std::nullopt, fault_text(text, failure.fault())};
  }
}

}  // namespace ormela::persistence
