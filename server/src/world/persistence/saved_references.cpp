/*
 * Turns the ids held by deferred jobs, tasks and faction memberships into entity handles and
 * inserts the finished components. The load calls it after adopting the new store and registering
 * the ids, because the lookups depend on both, and before rebuilding the derived state.
 */
#include "world/persistence/saved_references.hpp"

#include <optional>
#include <string_view>
#include <utility>

#include "world/faction_member.hpp"
#include "world/job_model.hpp"
#include "utils/log.hpp"
#include "world/persistence/saved_job_conversion.hpp"

namespace ormela::world::persistence {

void resolve_saved_references(world::GameWorld& world, DeferredReferences deferred) {
  const EntityOfId entity_of = [&world](std::string_view id) { return world.entity_by_id(id); };
  for (DeferredJob& record : deferred.jobs) {
    std::optional<world::Job> job = saved_to_job(record.job, entity_of);
    if (!job) {
      utils::log_line("[load] Dropping job for entity " + world::to_string(record.entity) +
                      ": target entity not found");
      // Only the component is lost: the entity stays in the world without a job, and the load
      // still succeeds.
      continue;
    }
    world.ecs.insert(record.entity, std::move(*job));
  }
  for (DeferredTask& record : deferred.tasks) {
    std::optional<world::ActiveTask> task = saved_to_active_task(record.task, entity_of);
    if (!task) {
      utils::log_line("[load] Dropping active task for entity " + world::to_string(record.entity) +
                      ": target entity not found");
      continue;
    }
    world.ecs.insert(record.entity, std::move(*task));
  }
  for (DeferredFactionMember& record : deferred.faction_members) {
    // When two saved entities share an id, this finds the later one, which kept it at
    // registration.
    const std::optional<world::Entity> faction = world.entity_by_id(record.faction_id);
    if (!faction) {
      // The faction id is text from the save, so it goes through log_safe, unlike the handle.
      utils::log_line("[load] Dropping FactionMember for entity " + world::to_string(record.entity) + ": faction '" +
               utils::log_safe(record.faction_id) + "' not found");
      continue;
    }
    world.ecs.insert(record.entity, world::FactionMember{*faction});
  }
}

}  // namespace ormela::world::persistence
