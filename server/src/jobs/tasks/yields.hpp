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

// Spawns the chosen yields as stacks (at least 1 unit each) on the target's cell and logs
// "[jobs] {kind} complete at ({x},{y}): {n} yield types". Nothing at all, not even a draw, for a
// target without `Position`.
void spawn_yields(world::GameWorld& world, world::Entity target, YieldKind kind);

// Chopping and mining: the target gives its yields, loses its designation and is destroyed. A
// target already on its way out (another pawn finished it first this tick) gives nothing more.
void take_down(world::GameWorld& world, world::Entity target, YieldKind kind);

}  // namespace ormela::jobs::tasks
