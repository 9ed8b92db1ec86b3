#include "world/persistence/load_document.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "world/persistence/snapshot_codec.hpp"

namespace ormela::world::persistence {
namespace load_document_test {

struct Read {
  std::optional<std::string> fault;
  std::vector<std::string> ids;  // of the entities handed over, in order
  std::uint64_t tick = 0;
  std::size_t maps = 0;
};

Read read(std::string_view text) {
  LoadedEntities entities;
  LoadDocument document;
  document.entities = &entities;
  Read out;
  out.fault = read_load_document(text, document);
  for (const auto& [entity, id] : entities.ids) out.ids.push_back(id);
  out.tick = document.current_tick;
  out.maps = document.maps.size();
  return out;
}

// The load's reader takes and refuses exactly what the snapshot reader does, with the same text
// and place, in both forms of the document and wherever the fault lies; what it reads is what the
// snapshot reader reads.
TEST(LoadDocumentTest, ReadsAndRefusesEveryDocumentAsTheSnapshotReaderDoes) {
  const std::string_view texts[] = {
      R"({"version":1,"current_tick":7,"maps":[],"portals":[],"entities":[{"id":"a"},{"id":"b","mood":{"value":0.5}}]})",
      R"({"entities":[{"id":"a"}],"portals":[],"maps":[],"version":1,"extra":[1,2]})",  // any key order
      R"([1,7,[],[],[{"id":"a"},["b"]]])",                                                  // the array form
      R"([1,7,[],[]])",                                                                      // too short
      R"({"version":1,"maps":[],"portals":[]})",                                             // no entities
      R"({"version":1,"maps":[],"portals":[],"entities":{}})",                               // not a list
      R"({"version":1,"maps":[],"portals":[],"entities":[],"entities":[]})",                 // twice
      R"({"version":1,"maps":[],"portals":[],"entities":[{"id":"a"},{"id":"b","mood":"x"}]})",
      R"({"version":1,"maps":[],"portals":[],"entities":[{"id":"a"}]} trailing)",
      R"({"version":1,"maps":[{"id":"m"}],"portals":[],"entities":[{"id":"a"}]})",
      R"({"version":2,"maps":[],"portals":[],"entities":[{"id":"a"},{"id":"a"}]})",
  };
  for (const std::string_view text : texts) {
    SCOPED_TRACE(text);
    const SnapshotRead snapshot = read_snapshot(text);
    const Read loaded = read(text);
    if (!snapshot.snapshot) {
      EXPECT_EQ(loaded.fault, snapshot.error);
      continue;
    }
    ASSERT_EQ(loaded.fault, std::nullopt);
    std::vector<std::string> ids;
    for (const SavedEntity& e : snapshot.snapshot->entities) ids.push_back(e.id);
    EXPECT_EQ(loaded.ids, ids);
    EXPECT_EQ(loaded.tick, snapshot.snapshot->current_tick);
    EXPECT_EQ(loaded.maps, snapshot.snapshot->maps.size());
  }
}

}  // namespace load_document_test
}  // namespace ormela::world::persistence
