#pragma once

// The offers of designated work: a pawn that knows of a target designated for its owner is offered
// the job of that designation (harvest, chop, mine or haul), weighed by its work preferences. The
// target found is not kept: the job searches again when it plans its first step. What each kind
// offers is its row in world/designation_kinds.hpp.

#include "world/designation_kinds.hpp"
#include "world/job_events.hpp"

namespace ormela::events::designation_offers {

using world::Entity;
using world::GameWorld;

// The offer of `row` when the pawn finds a target designated that way for its owner.
void offer_designated_work(GameWorld& world, Entity entity, world::Payload& payload,
                           const world::DesignationKindRow& row);

// Adds one offer per designation kind to `get_job_offers`, in the table's order ("Harvest", "Chop",
// "Mine", "Haul"), each under the kind's name.
void register_handlers(world::Events& events);

}  // namespace ormela::events::designation_offers
