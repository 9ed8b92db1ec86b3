#include "systems/slots.hpp"

#include "faction/planner.hpp"
#include "jobs/activity.hpp"
#include "jobs/eat.hpp"
#include "jobs/job_system.hpp"
#include "systems/blueprint.hpp"
#include "systems/broadcast.hpp"
#include "systems/decay.hpp"
#include "systems/growth.hpp"
#include "systems/needs.hpp"
#include "systems/zones.hpp"

namespace ormela::systems::slots {

void eat_cooldowns(SlotContext& context) { ormela::jobs::eat::tick_need_cooldowns(context.world); }

// Empty by design: the slot measures only the cost of taking the clock twice.
void ambient(SlotContext&) {}

void faction_planning(SlotContext& context) { faction::faction_planner_system(context.world, context.tick); }

void jobs(SlotContext& context) { ormela::jobs::job_system(context.world, context.scratch.jobs); }

void pawn_activity(SlotContext& context) { ormela::jobs::update_pawn_activity(context.world); }

void needs(SlotContext& context) { needs_system(context.world); }

void blueprints(SlotContext& context) { blueprint_system(context.world); }

// Empty by design: the slot measures only the cost of taking the clock twice.
void craft(SlotContext&) {}

// Timed every tick; the system itself acts only on multiples of its period.
void decay(SlotContext& context) { perishable_decay_system(context.world, context.tick); }

void growth(SlotContext& context) { growth_system(context.world); }

namespace {

// The zone tick of this run, read by the first zone slot that asks for it.
const ZoneTick& shared_zone_tick(SlotContext& context) {
  if (!context.scratch.zone_tick_read) {
    read_zone_tick(context.world, context.workers, context.scratch.zone_tick);
    context.scratch.zone_tick_read = true;
  }
  return context.scratch.zone_tick;
}

}  // namespace

void harvest_zones(SlotContext& context) { harvest_zone_system(context.world, shared_zone_tick(context)); }

void haul_zones(SlotContext& context) { haul_zone_system(context.world, shared_zone_tick(context)); }

void forestry_zones(SlotContext& context) { forestry_zone_system(context.world, shared_zone_tick(context)); }

void broadcast(SlotContext& context) {
  context.broadcast += broadcast_dirty(context.world, context.rooms, context.workers, context.scratch.broadcast);
}

}  // namespace ormela::systems::slots
