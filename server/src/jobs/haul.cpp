#include "jobs/haul.hpp"

namespace ormela::jobs::haul {

// Planning of Haul jobs is not built yet: the job ends at once, so no work is pretended done.
JobAction fsm(world::GameWorld&, Entity, Job&) { return job_action::Finished{}; }

}  // namespace ormela::jobs::haul
