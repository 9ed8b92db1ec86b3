#pragma once

// The planning shared by the three gathering jobs (harvesting, chopping, mining): find the nearest
// target designated for the kind of work that the pawn may take, walk to the cell from which it
// works the target, work on it for the target's work scaled by the pawn's skill, and end.
//
//   state 0: find the target, keep it as the job's data, walk next to it
//   state 1: the kind's work task on the target
//   state 2 and beyond: the job is done

#include <cstdint>
#include <optional>
#include <string_view>

#include "components.hpp"
#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::gather {

using world::Entity;

inline constexpr std::uint32_t kFindTarget = 0;
inline constexpr std::uint32_t kWork = 1;
inline constexpr std::uint32_t kDone = 2;

// What sets one gathering kind apart from the others.
struct GatherKind {
  // The kind's name: the skill that scales its work and the name its log line starts with.
  std::string_view name;
  DesignationKind designation;
  // The work of a target that lacks the kind's work component.
  double default_work;
  // The work the target's own component asks for (`work_required`), if it has that component.
  std::optional<std::uint32_t> (*work_required)(const world::GameWorld& world, Entity target);
  // The kind's work task on the target, lasting `ticks`.
  world::Task (*work_task)(Entity target, std::uint32_t ticks);
};

// One planning step of a gathering job of `kind`. Logs "[jobs] {name}: target at ({x},{y}) moving
// to ({x},{y})" with the target's cell and the approach cell when it finds a target.
world::JobAction plan(world::GameWorld& world, Entity pawn, world::Job& job, const GatherKind& kind);

}  // namespace ormela::jobs::gather
