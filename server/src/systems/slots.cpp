#include "systems/slots.hpp"

#include "systems/broadcast.hpp"

namespace ormela::systems::slots {

// Eating cooldowns: `tick_eat_need_cooldowns` (not built yet).
void eat_cooldowns(SlotContext&) {}

// Empty by design: the slot measures only the cost of taking the clock twice.
void ambient(SlotContext&) {}

// Faction planning: `faction_planner_system` with the tick (not built yet).
void faction_planning(SlotContext&) {}

// The job system: `job_system` (not built yet).
void jobs(SlotContext&) {}

// Pawn activity labels: `update_pawn_activity` (not built yet).
void pawn_activity(SlotContext&) {}

// Needs: `needs_system` (not built yet).
void needs(SlotContext&) {}

// Finished blueprints and plantings: `blueprint_system` (not built yet).
void blueprints(SlotContext&) {}

// Empty by design: the slot measures only the cost of taking the clock twice.
void craft(SlotContext&) {}

// Spoiling: `perishable_decay_system` with the tick, which acts only on multiples of 10 (not
// built yet).
void decay(SlotContext&) {}

// Growth: `growth_system` (not built yet).
void growth(SlotContext&) {}

// Harvest designations in zones: `harvest_zone_system` (not built yet).
void harvest_zones(SlotContext&) {}

// Haul designations in zones: `haul_zone_system` (not built yet).
void haul_zones(SlotContext&) {}

// Forestry zones: `forestry_zone_system` (not built yet).
void forestry_zones(SlotContext&) {}

void broadcast(SlotContext& context) { context.broadcast += broadcast_dirty(context.world, context.rooms); }

}  // namespace ormela::systems::slots
