#pragma once

// The Plant job: fetch the materials a planting site still needs, deliver them and plant it (the
// machine it shares with Construct is in jobs/site_work.hpp), and the two carried-stock helpers
// both kinds use.

#include <optional>
#include <string_view>

#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::plant {

using world::Entity;

// One planning step of a Plant job: reads and may rewrite the job's state and data, and answers
// the task to start next or the end of the job.
world::JobAction fsm(world::GameWorld& world, Entity pawn, world::Job& job);

// When the task the last planning step chose cannot start: a walk blocks the job on its site;
// anything else is left to the general rule (none).
std::optional<world::JobAction> on_start_failed(world::GameWorld& world, Entity pawn, world::Job& job,
                                                const world::Task& task);

// The walk that takes the place of the job's walk cut short at a goal cell that has come to block:
// a walk to material goes beside the nearest item of it found from where the pawn stands, any
// other walk beside the site (jobs/walk_aim.hpp).
std::optional<world::task::MoveTo> aim_cut_walk(world::GameWorld& world, Entity pawn, const world::Job& job,
                                                const world::task::MoveTo& cut);

// Whether the pawn carries an item that the site still needs: exactly the test of the item a
// Deliver to the site hands over (tasks::deliver::carried_item_for_site), so the shortcut to the
// site never leads to a delivery that hands over nothing.
bool pawn_carries_material_for(const world::GameWorld& world, Entity pawn, Entity site);

// The walk that takes carried stock to the site: next to the site's footprint, with the job set to
// its carrying step. None, and the job unchanged, for a site without position.
std::optional<world::JobAction> start_move_toward_blueprint_for_deliver(world::GameWorld& world, Entity pawn,
                                                                        Entity site, world::Job& job);

}  // namespace ormela::jobs::plant
