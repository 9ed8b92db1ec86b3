#pragma once

// The activity label clients show for each pawn: a fixed text per kind of the pawn's job, "Idle"
// without one.

#include <optional>
#include <string_view>

#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs {

// The label of a pawn holding a job of this kind, or "Idle" for none.
std::string_view activity_label(std::optional<world::JobType> kind);

// Brings every pawn's `Pawn.activity` in line with its job as it stands now; a pawn whose label
// changes is marked changed, one whose label stays is not.
void update_pawn_activity(world::GameWorld& world);

}  // namespace ormela::jobs
