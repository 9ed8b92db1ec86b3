#pragma once

// The Craft job: fetch a queued recipe's inputs to its workshop and craft it.
//
//   state 0: every input delivered -> walk next to the workshop (10); else an input still needed
//            that the pawn carries (a job that ended after its pick-up) -> walk next to the
//            workshop (3); else walk next to the nearest item of the first input still needed that
//            lies on the workshop's pickup tiles (1); none -> blocked "Missing crafting inputs"
//   state 1: the nearest such item: the pawn stands beside it (the one it walked to) -> pick up as
//            many units of it as the input still lacks (2); else (the item walked to is gone) walk
//            next to it (1); none -> blocked as in state 0
//   state 2: walk next to the workshop (3)
//   state 3: deliver (4); a delivery the pawn would begin away from the workshop walks to it again (3)
//   state 4: back to state 0 in the same call
//   state 10: the crafting work (11)
//   state 11 and any other: the job is done
// The workshop's own record of delivered inputs is what counts; the pawn's inventory is looked at
// only for an input it carries already. A recipe that lists one kind more than once needs the sum
// of its listings. An item is picked up only from beside it. A walk that cannot start blocks the
// job on its workshop, so the workshop is suspended instead of offered again.

#include <cstdint>
#include <optional>
#include <string_view>

#include "jobs/tasks/craft_inputs.hpp"
#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::craft {

using world::Entity;

inline constexpr std::uint32_t kChooseInput = 0;
inline constexpr std::uint32_t kPickUpInput = 1;
inline constexpr std::uint32_t kCarryToWorkshop = 2;
inline constexpr std::uint32_t kDeliverAtWorkshop = 3;
inline constexpr std::uint32_t kAfterDelivery = 4;
inline constexpr std::uint32_t kWork = 10;
inline constexpr std::uint32_t kDone = 11;

// The work ticks, before the pawn's skill, of a recipe the registry no longer holds.
inline constexpr double kDefaultCraftWork = 50.0;
inline constexpr std::string_view kCraftSkill = "Craft";
inline constexpr std::string_view kMissingInputs = "Missing crafting inputs";

// One planning step of a Craft job: reads and may rewrite the job's state, and answers the task to
// start next or the end of the job.
world::JobAction fsm(world::GameWorld& world, Entity pawn, world::Job& job);

// When the task the last planning step chose cannot start: a walk to an input, or its pick-up,
// leaves that input out and chooses another (with none left, the job blocks on its workshop with
// "Missing crafting inputs"; at the eighth left out, with "Materials unreachable"), a delivery
// begun away from the workshop walks next to it again (site_work::delivery_begun_away), a walk to
// the workshop and
// crafting that the pawn would begin away from the workshop (site_work::work_begun_away) block
// it with "Site unreachable"; anything else is left to the general rule (none).
std::optional<world::JobAction> on_start_failed(world::GameWorld& world, Entity pawn, world::Job& job,
                                                const world::Task& task);

// The walk that takes the place of the job's walk cut short at a goal cell that has come to block:
// a walk to an input (the job at its pick-up step) beside the nearest needed input found from where
// the pawn stands, as the pick-up step would walk to it (none when no input is left); any other
// walk beside the workshop (jobs/walk_aim.hpp).
std::optional<world::task::MoveTo> aim_cut_walk(world::GameWorld& world, Entity pawn, const world::Job& job,
                                                const world::task::MoveTo& cut);

// Whether the workshop has received fewer units of the kind than the recipe needs.
bool still_needs_kind(const world::GameWorld& world, Entity workshop, std::string_view recipe_id,
                      std::string_view kind);
// Whether the workshop has received every input of the recipe (false for an unknown recipe).
bool inputs_satisfied(const world::GameWorld& world, Entity workshop, std::string_view recipe_id);

}  // namespace ormela::jobs::craft
