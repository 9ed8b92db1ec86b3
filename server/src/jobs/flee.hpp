#pragma once

// The Flee job: run from the nearest threat to a cell farther away from it.

#include <cstdint>
#include <optional>

#include "components.hpp"
#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::flee {

using world::Entity;

// Cells drawn when looking for a cell to flee to, and how far on each axis a draw may go.
inline constexpr int kFleeDraws = 40;
inline constexpr std::int32_t kFleeReach = 12;

// One planning step of a Flee job: reads the job's data and may rewrite its state, and answers the
// task to start next or the end of the job.
world::JobAction fsm(world::GameWorld& world, Entity pawn, world::Job& job);

// A cell of the pawn's area farther (in steps along the axes) from the threat's cell than the pawn
// stands: kFleeDraws random offsets of at most kFleeReach on each axis; the farthest drawn that
// does not block wins, the first of equals. None when no draw qualifies.
std::optional<I32Pair> pick_flee_tile(world::GameWorld& world, const Position& pawn, I32Pair threat);

}  // namespace ormela::jobs::flee
