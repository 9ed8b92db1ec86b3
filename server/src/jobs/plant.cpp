/*
 * Binds the shared site machine to planting: the three planner entries forward to site_work and
 * must all pass the same SiteKind, so that steps, failed starts and cut walks follow one set of
 * rules. The two helpers below take no SiteKind, which lets another kind of site use them.
 */
#include "jobs/plant.hpp"

#include "jobs/site_work.hpp"
#include "jobs/target_search.hpp"
#include "jobs/tasks/deliver.hpp"
#include "world/game_world.hpp"
#include "items/item_stack.hpp"

namespace ormela::jobs::plant {

world::JobAction fsm(world::GameWorld& world, Entity pawn, world::Job& job) {
  return site_work::fsm(world, pawn, job, site_work::SiteKind::Planting);
}

std::optional<world::JobAction> on_start_failed(world::GameWorld& world, Entity pawn, world::Job& job,
                                                const world::Task& task) {
  return site_work::on_start_failed(world, pawn, job, task, site_work::SiteKind::Planting);
}

std::optional<world::task::MoveTo> aim_cut_walk(world::GameWorld& world, Entity pawn, const world::Job& job,
                                                const world::task::MoveTo& cut) {
  return site_work::aim_cut_walk(world, pawn, job, cut, site_work::SiteKind::Planting);
}

bool pawn_carries_material_for(const world::GameWorld& world, Entity pawn, Entity site) {
  return tasks::deliver::carried_item_for_site(world, pawn, site).has_value();
}

std::optional<world::JobAction> start_move_toward_blueprint_for_deliver(world::GameWorld& world, Entity pawn,
                                                                        Entity site, world::Job& job) {
  // Tested before job.state is written, so a caller that gets nullopt can go on planning from the
  // state it had.
  if (!world.ecs.has<Position>(site)) return std::nullopt;
  job.state = site_work::kCarryToSite;
  return site_work::walk_next_to(world, pawn, footprint_of(world, site));
}

}  // namespace ormela::jobs::plant
