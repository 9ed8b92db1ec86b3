#pragma once

// Claims: a pawn's job marks its target `Reserved` so that target searches, job offers and haul
// designations pass it over. A claim is only ever taken on a target that nobody claims (an existing
// claim, whoever holds it, stays untouched). A pawn's job releases only the claim that pawn holds:
// several pawns may fight one, and one attacker's task ending must not clear another's claim.
// Every place that claims or releases goes through these functions.

#include <optional>

#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::tasks {

using world::Entity;

// The entity a job works on and claims: the target of TargetEntity, Construction and Planting
// data, the workshop of a CraftJob; none for None and MoveCommand data.
std::optional<Entity> get_job_reserved_target(const world::Job& job);

// Claims `target` for `pawn` unless it is already claimed (by anyone, the pawn itself included).
// Answers whether this call took the claim.
bool claim_if_free(world::GameWorld& world, Entity target, Entity pawn);

// Releases any claim on `target`, whoever holds it; nothing when it has none or no longer exists.
void release_claim(world::GameWorld& world, Entity target);
// Releases the claim on `target` only when `pawn` holds it, or when its holder no longer exists.
void release_own_claim(world::GameWorld& world, Entity target, Entity pawn);

// The same for the job target of the pawn's `Job` as stored now (claimed when free, released when
// the pawn holds the claim); nothing without a job or when the job has no target.
void claim_job_target(world::GameWorld& world, Entity pawn);
void release_job_target(world::GameWorld& world, Entity pawn);

}  // namespace ormela::jobs::tasks
