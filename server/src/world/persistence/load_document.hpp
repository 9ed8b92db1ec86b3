#pragma once

// Reading a snapshot document for a load: the same reader, the same rules and the same fault
// texts as reading a whole WorldSnapshot, except that the entity list is never built: each saved
// entity is handed to a LoadedEntities as soon as its record is read.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "world/persistence/loaded_entities.hpp"
#include "world/persistence/saved_records.hpp"

namespace ormela::world::persistence {

// The document's fields but its entities, which went to `entities`.
struct LoadDocument {
  std::uint32_t version = kSnapshotVersion;
  std::uint64_t current_tick = 0;
  std::vector<SavedMap> maps;
  std::vector<SavedPortalEdge> portals;
  LoadedEntities* entities = nullptr;
};

// Reads the whole text into `document` and its entities into `*document.entities`. Nothing on
// success; otherwise the fault and its place, as read_snapshot words them (what was read is then
// of no use).
std::optional<std::string> read_load_document(std::string_view text, LoadDocument& document);

}  // namespace ormela::world::persistence
