/*
 * Two independent handlers for the damage event: one drops the victim's current job, the other
 * lowers its vitality and raises the death event. Each ignores a payload that is not damage.
 */
#include "events/damage.hpp"

#include <algorithm>

#include "jobs/job_ops.hpp"
#include "world/game_world.hpp"

namespace ormela::events::damage {

void on_damage_interrupt(GameWorld& world, Entity entity, world::Payload& payload) {
  const auto* blow = payload.get_if<world::DamageData>();
  if (blow == nullptr || !blow->interrupt) return;
  if (const world::Job* job = world.ecs.get<world::Job>(entity)) {
    const world::JobType kind = job->kind;
    // These three jobs survive even an interrupting blow; any other is cleared.
    if (kind == world::JobType::MoveCommand || kind == world::JobType::Attack || kind == world::JobType::Flee) return;
  }
  jobs::clear_job(world, entity);
}

void on_damage_vitality(GameWorld& world, Entity entity, world::Payload& payload) {
  const auto* blow = payload.get_if<world::DamageData>();
  if (blow == nullptr) return;
  Vitality* vitality = world.ecs.get<Vitality>(entity);
  if (vitality == nullptr) return;
  // Vitality stops at zero: with 5 left, a blow of 8 gives max(-3, 0) = 0.
  vitality->current = std::max(vitality->current - blow->amount, 0.0);
  const double left = vitality->current;
  world.mark_dirty(entity);
  // Death is raised last, once the new vitality is stored and the entity marked dirty, so its
  // handlers see the lowered value.
  if (left <= kDeathVitality) {
    world::DeathData died;
    world.emit(entity, world::Event::death, died);
  }
}

void register_handlers(world::Events& events) {
  events.on(world::Event::damage, "CombatInterrupt", on_damage_interrupt);
  events.on(world::Event::damage, "Vitality", on_damage_vitality);
}

}  // namespace ormela::events::damage
