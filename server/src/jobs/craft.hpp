#pragma once

// The Craft job: fetch a queued recipe's inputs to its workshop and craft it.

#include <optional>

#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::craft {

// One planning step of a Craft job: reads and may rewrite the job's state and data, and answers
// the task to start next or the end of the job.
JobAction fsm(world::GameWorld& world, Entity pawn, Job& job);

// When the task the last planning step chose cannot start: none leaves the job to the general rule
// (a walk is planned again without its target, anything else ends the job); an action takes its
// place and is carried out as a planning answer would be.
std::optional<JobAction> on_start_failed(world::GameWorld& world, Entity pawn, Job& job, const Task& task);

}  // namespace ormela::jobs::craft
