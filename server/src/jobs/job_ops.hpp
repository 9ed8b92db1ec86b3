#pragma once

// The small job operations that the job code shares with the world's actions and behaviours:
// the target a job claims, cancelling a pawn's job at once, and reading an entity's owner.

#include <optional>
#include <string>

#include "jobs/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs {

// The entity a job works on and claims: the target of TargetEntity, Construction and Planting
// data, the workshop of a CraftJob; none for None and MoveCommand data.
std::optional<Entity> get_job_reserved_target(const Job& job);

// Cancels the pawn's job and running task at once: releases the job target's claim (whoever holds
// it), removes `Job`, raises `active_task_ended` with a copy of the running task, then removes
// `ActiveTask` and `MovePath`. A pawn without any of them is left as it is.
void clear_job(world::GameWorld& world, Entity pawn);

// A copy of the id held by the entity's `Owner`; none without one.
std::optional<std::string> owner_id_of(const world::GameWorld& world, Entity entity);

}  // namespace ormela::jobs
