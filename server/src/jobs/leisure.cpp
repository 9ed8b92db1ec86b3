#include "jobs/leisure.hpp"

namespace ormela::jobs::leisure {

// Planning of Leisure jobs is not built yet: the job ends at once, so no work is pretended done.
JobAction fsm(world::GameWorld&, Entity, Job&) { return job_action::Finished{}; }

}  // namespace ormela::jobs::leisure
