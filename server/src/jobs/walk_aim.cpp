/*
 * Turns a target's footprint into a walk goal through approach_tile, and aims cut walks again by
 * the same path. The job rule finds the claimed target and hands over to walk_beside_again, which
 * tests the cut goal against the target's present footprint before choosing a new cell. An empty
 * result means that no new aim was chosen.
 */
#include "jobs/walk_aim.hpp"

#include <utility>

#include "jobs/tasks/claims.hpp"
#include "world/game_world.hpp"
#include "world/queries.hpp"

namespace ormela::jobs {

Footprint item_footprint(const world::NearestTarget& item) { return Footprint{item.area, item.x, item.y, 1, 1}; }

world::task::MoveTo walk_beside(const world::GameWorld& world, Entity pawn, Footprint footprint) {
  const I32Pair tile = approach_tile(world, pawn, footprint);
  return world::task::MoveTo{tile.first, tile.second, std::move(footprint.area)};
}

std::optional<world::task::MoveTo> walk_beside_again(const world::GameWorld& world, Entity pawn, Entity target,
                                                     const world::task::MoveTo& cut) {
  const Position* at = world.ecs.get<Position>(pawn);
  if (at == nullptr || !world.ecs.has<Position>(target)) return std::nullopt;
  // A cut walk with an empty area is taken to lie in the pawn's own area.
  const std::string& goal_area = cut.area.empty() ? at->area : cut.area;
  Footprint footprint = footprint_of(world, target);
  // For a 1x1 target at (5,5), a cut goal of (6,5) passes, while (8,5) belonged to some other
  // walk.
  if (footprint.area != goal_area ||
      !world::within_steps_of_footprint(I32Pair{footprint.x, footprint.y},
                                        U32Pair{footprint.width, footprint.height}, 1, cut.x, cut.y)) {
    return std::nullopt;
  }
  return walk_beside(world, pawn, std::move(footprint));
}

std::optional<world::task::MoveTo> walk_beside_job_target(world::GameWorld& world, Entity pawn, const world::Job& job,
                                                          const world::task::MoveTo& cut) {
  const std::optional<Entity> target = tasks::get_job_reserved_target(job);
  if (!target) return std::nullopt;
  return walk_beside_again(world, pawn, *target, cut);
}

std::optional<world::task::MoveTo> lay_cut_walk_again(world::GameWorld&, Entity, const world::Job&,
                                                      const world::task::MoveTo&) {
  return std::nullopt;
}

}  // namespace ormela::jobs
