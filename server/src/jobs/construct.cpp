#include "jobs/construct.hpp"

#include "jobs/site_work.hpp"

namespace ormela::jobs::construct {

JobAction fsm(world::GameWorld& world, Entity pawn, Job& job) {
  return site_work::fsm(world, pawn, job, site_work::SiteKind::Construction);
}

std::optional<JobAction> on_start_failed(world::GameWorld& world, Entity pawn, Job& job, const Task& task) {
  return site_work::on_start_failed(world, pawn, job, task, site_work::SiteKind::Construction);
}

}  // namespace ormela::jobs::construct
