/*
 * Runs the Construct job by handing each call to the shared site-work machine with the kind fixed
 * to Construction. Planning, failed starts and cut walks act on the same job, so they all have to
 * pass the same kind.
 */
#include "jobs/construct.hpp"

#include "jobs/site_work.hpp"

namespace ormela::jobs::construct {

world::JobAction fsm(world::GameWorld& world, Entity pawn, world::Job& job) {
  return site_work::fsm(world, pawn, job, site_work::SiteKind::Construction);
}

std::optional<world::JobAction> on_start_failed(world::GameWorld& world, Entity pawn, world::Job& job,
                                                const world::Task& task) {
  return site_work::on_start_failed(world, pawn, job, task, site_work::SiteKind::Construction);
}

std::optional<world::task::MoveTo> aim_cut_walk(world::GameWorld& world, Entity pawn, const world::Job& job,
                                                const world::task::MoveTo& cut) {
  return site_work::aim_cut_walk(world, pawn, job, cut, site_work::SiteKind::Construction);
}

}  // namespace ormela::jobs::construct
