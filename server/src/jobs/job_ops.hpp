#pragma once

// The small job operations that the job code shares with the world's actions and behaviours
// (the target a job claims is declared with the claims, included here): the blocked outcome of a planning step, what an abandoned job leaves
// behind, cancelling a pawn's job at once, reading an entity's owner, and whether a pawn is on its
// way out of the world.

#include <optional>
#include <string>

#include "jobs/tasks/claims.hpp"
#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs {

using world::Entity;


// The planning answer for work that cannot go on because something its target needs is missing:
// the job ends and the target is suspended with `message` as the reason.
world::JobAction suspend_work(std::string message, Entity target);

// What a job leaves behind when it ends without being blocked. Only an Eat job that had not reached
// its eating step reacts: the pawn gets the eating cooldown.
void notify_job_abandoned(world::GameWorld& world, Entity pawn, const world::Job& job);

// Cancels the pawn's job and running task at once: releases the job target's claim (whoever holds
// it), removes `Job`, raises `active_task_ended` with a copy of the running task, then removes
// `ActiveTask` and `MovePath`. A pawn without any of them is left as it is. Leaves no eating
// cooldown and raises no `work_task_completed`.
void clear_job(world::GameWorld& world, Entity pawn);

// A copy of the id held by the entity's `Owner`; none without one.
std::optional<std::string> owner_id_of(const world::GameWorld& world, Entity entity);

}  // namespace ormela::jobs
