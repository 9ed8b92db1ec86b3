/*
 * Finds the entity a pawn's job works on and takes or releases the Reserved mark on it. The
 * job-level calls look the target up in the pawn's stored Job each time, then pass it to the
 * entity-level calls, which check for an existing claim or its holder.
 */
#include "jobs/tasks/claims.hpp"

#include <optional>
#include <variant>

#include "world/game_world.hpp"

namespace ormela::jobs::tasks {
namespace {

std::optional<Entity> stored_job_target(const world::GameWorld& world, Entity pawn) {
  const world::Job* job = world.ecs.get<world::Job>(pawn);
  return job != nullptr ? get_job_reserved_target(*job) : std::nullopt;
}

}  // namespace

std::optional<Entity> get_job_reserved_target(const world::Job& job) {
  // There is no catch-all overload, so a new kind of job data does not build until its target is
  // decided here.
  struct Target {
    std::optional<Entity> operator()(const world::job_data::TargetEntity& d) const { return d.entity; }
    std::optional<Entity> operator()(const world::job_data::Construction& d) const { return d.entity; }
    std::optional<Entity> operator()(const world::job_data::Planting& d) const { return d.entity; }
    std::optional<Entity> operator()(const world::job_data::CraftJob& d) const { return d.workshop; }
    std::optional<Entity> operator()(const world::job_data::None&) const { return std::nullopt; }
    std::optional<Entity> operator()(const world::job_data::MoveCommand&) const { return std::nullopt; }
  };
  return std::visit(Target{}, job.data);
}

bool claim_if_free(world::GameWorld& world, Entity target, Entity pawn) {
  // A pawn that already holds the claim also gets false, so false does not mean that another pawn
  // has it.
  if (!world.ecs.contains(target) || world.ecs.has<Reserved>(target)) return false;
  world.reserve(target, pawn);
  return true;
}

void release_claim(world::GameWorld& world, Entity target) { world.unreserve(target); }

void release_own_claim(world::GameWorld& world, Entity target, Entity pawn) {
  const Reserved* claim = world.ecs.get<Reserved>(target);
  if (claim == nullptr) return;
  // A claim whose holder no longer exists (a save's, say) is nobody's, and would otherwise stay.
  if (claim->by == world.id_text(pawn) || !world.entity_by_id(claim->by)) world.unreserve(target);
}

void claim_job_target(world::GameWorld& world, Entity pawn) {
  if (const std::optional<Entity> target = stored_job_target(world, pawn)) claim_if_free(world, *target, pawn);
}

// Call this while the old Job is still stored: once it is replaced or removed, its target can no
// longer be found from the pawn.
void release_job_target(world::GameWorld& world, Entity pawn) {
  if (const std::optional<Entity> target = stored_job_target(world, pawn)) release_own_claim(world, *target, pawn);
}

}  // namespace ormela::jobs::tasks
