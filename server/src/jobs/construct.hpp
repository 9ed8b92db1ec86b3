#pragma once

// The Construct job: fetch the materials a blueprint still needs, deliver them and build it (the
// machine it shares with Plant is in jobs/site_work.hpp).

#include <optional>

#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::construct {

using world::Entity;

// One planning step of a Construct job: reads and may rewrite the job's state and data, and answers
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

}  // namespace ormela::jobs::construct
