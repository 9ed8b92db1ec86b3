#pragma once

// The saved entities of a document being read, re-created one after another in a store of their
// own while the text is read: each record's components go straight from the record into the
// store's pages, in store order, and the record is dropped before the next is read, so a load
// never holds the whole list of records. The world takes the store whole once the document has
// read without a fault; a fault drops it with everything in it, leaving the world untouched.

#include <string>
#include <utility>
#include <vector>

#include "world/ecs.hpp"
#include "world/persistence/saved_records.hpp"
#include "world/persistence/saved_references.hpp"

namespace ormela::world::persistence {

struct LoadedEntities {
  // Re-creates the saved entity: a new entity in the store's next slot with every component the
  // record holds (markers only when true). Its id waits in `ids`, and its job, task and membership
  // in `deferred`, until every entity exists. The record's values are moved out.
  void add(SavedEntity& saved);

  world::Ecs store;
  std::vector<std::pair<world::Entity, std::string>> ids;  // in the order of the records
  DeferredReferences deferred;
};

}  // namespace ormela::world::persistence
