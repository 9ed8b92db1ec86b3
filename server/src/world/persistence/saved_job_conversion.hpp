#pragma once

// Conversions between a pawn's live job and running task, which name other entities by entity
// store handles, and their saved records, which name them by string ids. Saving looks each handle's
// id up; loading resolves each id back to a handle once every entity of the snapshot exists.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "world/job_model.hpp"
#include "world/persistence/saved_records.hpp"

namespace ormela::world::persistence {

// The string id of an entity, or nothing when it has none (or no longer exists).
using IdOfEntity = std::function<std::optional<std::string>(world::Entity)>;
// The entity that carries a string id, or nothing.
using EntityOfId = std::function<std::optional<world::Entity>(std::string_view)>;

// Live to saved. An entity without an id is saved as the empty string; excluded entities without
// an id are left out of `exclude`, which lists the others in the set's order.
SavedJobData job_data_to_saved(const world::JobData& data, const IdOfEntity& id_of);
SavedTask task_to_saved(const world::Task& task, const IdOfEntity& id_of);
SavedJob job_to_saved(const world::Job& job, const IdOfEntity& id_of);
SavedActiveTask active_task_to_saved(const world::ActiveTask& active, const IdOfEntity& id_of);

// Saved to live. The data or task is nothing when an entity id it carries does not resolve; the
// empty id never resolves, since saving writes it for an entity that had no id.
std::optional<world::JobData> saved_to_job_data(const SavedJobData& data, const EntityOfId& entity_of);
std::optional<world::Task> saved_to_task(const SavedTask& task, const EntityOfId& entity_of);
// Nothing when the job's data does not resolve; excluded ids that do not resolve are left out.
std::optional<world::Job> saved_to_job(const SavedJob& job, const EntityOfId& entity_of);
std::optional<world::ActiveTask> saved_to_active_task(const SavedActiveTask& active,
                                                     const EntityOfId& entity_of);

}  // namespace ormela::world::persistence
