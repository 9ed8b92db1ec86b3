/*
 * Keeps on a site the cell its last worker stood on and hands it over once, when the site is
 * finished. A pawn without position or in another area notes nothing, so an earlier note stays.
 */
#include "items/worked_from.hpp"

#include "world/game_world.hpp"

namespace ormela::items {

std::optional<I32Pair> standing_cell(const GameWorld& world, Entity pawn, std::string_view area) {
  const Position* at = world.ecs.get<Position>(pawn);
  if (at == nullptr || at->area != area) return std::nullopt;
  return I32Pair{at->x, at->y};
}

void note_worked_from(GameWorld& world, Entity site, Entity pawn) {
  const Position* site_at = world.ecs.get<Position>(site);
  if (site_at == nullptr) return;
  if (const std::optional<I32Pair> cell = standing_cell(world, pawn, site_at->area)) {
    world.ecs.insert(site, WorkedFrom{cell->first, cell->second});
  }
}

std::optional<I32Pair> take_worked_from(GameWorld& world, Entity site) {
  const WorkedFrom* noted = world.ecs.get<WorkedFrom>(site);
  if (noted == nullptr) return std::nullopt;
  // Copied before the removal, after which the pointer may no longer be read.
  const I32Pair cell{noted->x, noted->y};
  world.ecs.remove<WorkedFrom>(site);
  return cell;
}

}  // namespace ormela::items
