#pragma once

// What each slot of the pipeline runs. Slots whose systems are not built yet run nothing, but they
// keep their place in the order and are timed and reported like the others.

#include "systems/pipeline.hpp"

namespace ormela::systems::slots {

void eat_cooldowns(SlotContext& context);
void ambient(SlotContext& context);
void faction_planning(SlotContext& context);
void jobs(SlotContext& context);
void pawn_activity(SlotContext& context);
void needs(SlotContext& context);
void blueprints(SlotContext& context);
void craft(SlotContext& context);
void decay(SlotContext& context);
void growth(SlotContext& context);
void harvest_zones(SlotContext& context);
void haul_zones(SlotContext& context);
void forestry_zones(SlotContext& context);
void broadcast(SlotContext& context);

}  // namespace ormela::systems::slots
