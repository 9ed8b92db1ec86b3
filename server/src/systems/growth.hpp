#pragma once

// Growth: plants and trees grow in steps on every growth run (the slot runs every 100 ticks), move
// through their growth stages with the sprite of each stage, and then carry the work they offer
// (see jobs/tasks/plant_work.hpp).

#include <cstdint>

namespace ormela::world {
class GameWorld;
}

namespace ormela::systems {

// Growth added to every unfinished growable per run.
inline constexpr double kGrowthPerRun = 0.5;
// The ticks between two growth runs.
inline constexpr std::uint64_t kGrowthPeriod = 100;

// One growth run: every growable below its maximum grows by kGrowthPerRun (capped at the maximum),
// takes the stage floor(current / max x stages) (at most stages - 1) and, when the stage changes,
// the sprite of that stage. It is marked changed when its stage changes or it matures. Then
// `Harvestable` and `Choppable` are brought in step with every growable.
void growth_system(world::GameWorld& world);

}  // namespace ormela::systems
