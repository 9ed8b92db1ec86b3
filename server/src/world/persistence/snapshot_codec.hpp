#pragma once

// The snapshot document as text: writing a WorldSnapshot as one compact line of JSON, and reading
// one back, with the first fault reported as "{message} at line {l} column {c}".

#include <optional>
#include <string>
#include <string_view>

#include "world/persistence/saved_records.hpp"

namespace ormela::world::persistence {

struct SnapshotText {
  std::string text;
  // A float that is not finite was written as null: the text would not read back.
  bool holds_non_finite_float = false;
};

SnapshotText write_snapshot(const WorldSnapshot& snapshot);

struct SnapshotRead {
  std::optional<WorldSnapshot> snapshot;  // set when the whole text was read
  std::string error;                      // otherwise the fault and its place
};

// Reads the whole text; nothing of a text with a fault is kept.
SnapshotRead read_snapshot(std::string_view text);

}  // namespace ormela::world::persistence
