#include "systems/slots.hpp"

#include "jobs/activity.hpp"
#include "jobs/eat.hpp"
#include "jobs/job_system.hpp"
#include "systems/blueprint.hpp"
#include "systems/broadcast.hpp"
#include "systems/decay.hpp"

namespace ormela::systems::slots {

void eat_cooldowns(SlotContext& context) { ormela::jobs::eat::tick_need_cooldowns(context.world); }

// Empty by design: the slot measures only the cost of taking the clock twice.
void ambient(SlotContext&) {}

// Faction planning: `faction_planner_system` with the tick (not built yet).
void faction_planning(SlotContext&) {}

void jobs(SlotContext& context) { ormela::jobs::job_system(context.world); }

void pawn_activity(SlotContext& context) { ormela::jobs::update_pawn_activity(context.world); }

// Needs: `needs_system` (not built yet).
void needs(SlotContext&) {}

void blueprints(SlotContext& context) { blueprint_system(context.world); }

// Empty by design: the slot measures only the cost of taking the clock twice.
void craft(SlotContext&) {}

// Timed every tick; the system itself acts only on multiples of its period.
void decay(SlotContext& context) { perishable_decay_system(context.world, context.tick); }

// Growth: `growth_system` (not built yet).
void growth(SlotContext&) {}

// Harvest designations in zones: `harvest_zone_system` (not built yet).
void harvest_zones(SlotContext&) {}

// Haul designations in zones: `haul_zone_system` (not built yet).
void haul_zones(SlotContext&) {}

// Forestry zones: `forestry_zone_system` (not built yet).
void forestry_zones(SlotContext&) {}

void broadcast(SlotContext& context) { broadcast_dirty(context.world, context.rooms); }

}  // namespace ormela::systems::slots
