#pragma once

// The Haul job: pick up an item designated for hauling and put it down in a stockpile.
//
//   state 0: find the nearest designated item the pawn may take, walk next to it
//   state 1: pick up the whole stack
//   state 2: walk to the first stockpile cell that takes the item (or put it down here: none does)
//   state 3: on arrival, put it down when the cell still takes it, else walk on to the next cell
//            that does (checked again on arrival), or put it down here when none is left
//   state 4 and beyond: the job is done
// The item is never kept: without a stockpile with room, or when the walk to the drop cell cannot
// start, it goes down where the pawn stands.

#include <cstdint>
#include <optional>
#include <string_view>

#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::haul {

using world::Entity;

inline constexpr std::uint32_t kFindItem = 0;
inline constexpr std::uint32_t kPickUp = 1;
inline constexpr std::uint32_t kFindDropCell = 2;
inline constexpr std::uint32_t kArrive = 3;
inline constexpr std::uint32_t kDone = 4;

// Ticks, before the pawn's skill, of picking up and of putting down.
inline constexpr double kCarryWork = 6.0;
inline constexpr std::string_view kSkill = "Haul";

// One planning step of a Haul job: reads and may rewrite the job's state and data, and answers
// the task to start next or the end of the job.
world::JobAction fsm(world::GameWorld& world, Entity pawn, world::Job& job);

// When the task the last planning step chose cannot start: a walk to a drop cell puts the item down
// where the pawn stands (and the job is then done); anything else is left to the general rule (none).
std::optional<world::JobAction> on_start_failed(world::GameWorld& world, Entity pawn, world::Job& job,
                                                const world::Task& task);

// The walk that takes the place of the job's walk cut short at a goal cell that has come to block:
// a walk to a drop cell goes on to the first stockpile cell that takes the item now, seen from
// where the pawn stands (none: there is none, and the item goes down as when that walk cannot
// start); a walk to the item beside the item (jobs/walk_aim.hpp).
std::optional<world::task::MoveTo> aim_cut_walk(world::GameWorld& world, Entity pawn, const world::Job& job,
                                                const world::task::MoveTo& cut);

}  // namespace ormela::jobs::haul
