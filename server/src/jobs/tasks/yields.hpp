#pragma once

// What gathering leaves behind: the yield list of the target's definition for the kind of work
// (harvesting, chopping or mining), each line rolled against its chance, spawned as stacks on the
// target's own cell.

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "components.hpp"
#include "world/ecs.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::tasks {

enum class YieldKind : std::uint8_t { Harvest, Chop, Mine };

// The kind as log lines name it: "Harvest", "Chop" or "Mine".
std::string_view yield_label(YieldKind kind);

// The yields chosen for one piece of work on `target`, in list order: every line of the kind's
// list in the target's definition, a line with a chance only when it wins one draw from the
// world's generator (lines without a chance draw nothing). Empty for a target without
// `EntityType` or whose definition is unknown.
std::vector<std::pair<EntityType, std::uint32_t>> get_yields(world::GameWorld& world, world::Entity target,
                                                             YieldKind kind);

// Puts the chosen yields (at least 1 unit each) down at the target's cell like a dropped item
// (merged into stacks there and around it, else on a free cell next to it), only where a walk from
// the worker's cell reaches, and logs "[jobs] {kind} complete at ({x},{y}): {n} yield types".
// Nothing at all, not even a draw, for a target without `Position`.
void spawn_yields(world::GameWorld& world, world::Entity target, YieldKind kind, world::Entity worker);

// Whether the target still has the component of the work kind (`Harvestable`, `Choppable`,
// `Mineable`).
bool has_work_component(const world::GameWorld& world, world::Entity target, YieldKind kind);

// Chopping and mining by `worker`: the target gives its yields, loses its designation and is
// destroyed. A target already on its way out (another pawn finished it first this tick) gives
// nothing more; a pawn, or a target without the kind's component, only loses its designation.
void take_down(world::GameWorld& world, world::Entity target, YieldKind kind, world::Entity worker);

}  // namespace ormela::jobs::tasks
