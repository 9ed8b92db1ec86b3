#include "jobs/plant.hpp"

namespace ormela::jobs::plant {

// Planning of Plant jobs is not built yet: the job ends at once, so no work is pretended done.
JobAction fsm(world::GameWorld&, Entity, Job&) { return job_action::Finished{}; }

// Not built yet either: the general rule applies.
std::optional<JobAction> on_start_failed(world::GameWorld&, Entity, Job&, const Task&) { return std::nullopt; }

}  // namespace ormela::jobs::plant
