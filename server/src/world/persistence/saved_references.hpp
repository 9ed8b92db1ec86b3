#pragma once

// The references a load sets aside while it re-creates the saved entities: a pawn's job, its
// running task and an entity's faction membership name other entities, which exist only once every
// saved entity does. Resolving turns their ids into the new handles and inserts the components.

#include <string>
#include <vector>

#include "world/game_world.hpp"
#include "world/persistence/saved_records.hpp"

namespace ormela::world::persistence {

struct DeferredJob {
  world::Entity entity;
  SavedJob job;
};

struct DeferredTask {
  world::Entity entity;
  SavedActiveTask task;
};

struct DeferredFactionMember {
  world::Entity entity;
  std::string faction_id;
};

// Each list in the order of the snapshot's entities.
struct DeferredReferences {
  std::vector<DeferredJob> jobs;
  std::vector<DeferredTask> tasks;
  std::vector<DeferredFactionMember> faction_members;
};

// Three passes, all jobs, then all tasks, then all memberships, each record on its own. A job whose
// data names an id that no entity carries is dropped, as is a task whose target is unknown and a
// membership of an unknown faction, each with a "[load] Dropping ..." line naming the entity by its
// handle; ids in a job's exclusions that do not resolve are left out silently. The empty id never
// resolves for a job or a task: saving writes it for an entity that had no id.
void resolve_saved_references(world::GameWorld& world, DeferredReferences deferred);

}  // namespace ormela::world::persistence
