#pragma once

// The planner's entry: one planning step of a pawn's job, handed to the step machine of the job's
// kind. The machines live one per kind in this folder (wander.cpp, eat.cpp, ...); planner.cpp holds
// the one table that joins each kind to its machine and its rule for a failed start.

#include <optional>

#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs {

using world::Entity;

// A step machine: given the pawn's job (its state and data may be rewritten, never its kind or its
// exclude set), the task to start next or the end of the job. A state it does not know, or data of
// another variant than a state needs, ends the job.
using StepMachine = world::JobAction (*)(world::GameWorld& world, Entity pawn, world::Job& job);

// One planning step: the step machine of `job.kind`. Adds nothing of its own: no log line and no
// claim (the job system claims the job target after each step).
world::JobAction get_next_action(world::GameWorld& world, Entity pawn, world::Job& job);

// What the job's kind does when the task its last step chose cannot start: none for the general
// rule of the job system, or an action that takes the place of the failed start. Only the kinds
// that carry materials or items (Haul, Construct, Plant, Craft) have a say.
std::optional<world::JobAction> on_start_failed(world::GameWorld& world, Entity pawn, world::Job& job,
                                                const world::Task& task);
using StartFailureRule = std::optional<world::JobAction> (*)(world::GameWorld& world, Entity pawn, world::Job& job,
                                                             const world::Task& task);

// What the job's walk `cut`, cut short because its goal cell has come to block (a wall finished
// there), is aimed at again from where the pawn stands: the walk that takes its place, or none when
// the cut walk is laid again to its own goal. A kind answers for what its walks head for: by
// default the job's claimed target (jobs/walk_aim.hpp); the kinds that fetch items (Construct,
// Plant, Craft) or carry one to a stockpile (Haul) have their own say.
std::optional<world::task::MoveTo> aim_cut_walk(world::GameWorld& world, Entity pawn, const world::Job& job,
                                                const world::task::MoveTo& cut);
using CutWalkRule = std::optional<world::task::MoveTo> (*)(world::GameWorld& world, Entity pawn,
                                                           const world::Job& job, const world::task::MoveTo& cut);

}  // namespace ormela::jobs
