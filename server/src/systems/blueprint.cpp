#include "systems/blueprint.hpp"

#include <algorithm>
#include <vector>

#include "building/construction_completion.hpp"
#include "world/game_world.hpp"
#include "items/work_completion.hpp"

namespace ormela::systems {

bool site_complete(double work_done, double work_required, const std::vector<MaterialCount>& needed) {
  // The work is compared first: most sites are still being worked, and the material rows lie
  // elsewhere in memory.
  if (!(work_done >= work_required)) return false;  // NaN on either side is not done
  return std::all_of(needed.begin(), needed.end(), [](const MaterialCount& row) { return row.second == 0; });
}

void blueprint_system(world::GameWorld& world) {
  std::vector<world::Entity> built;
  world.ecs.each<UnderConstruction, Buildable>([&](world::Entity e, const UnderConstruction& site, const Buildable& def) {
    if (site_complete(site.work_done, def.work_required, site.needed)) built.push_back(e);
  });
  for (const world::Entity e : built) building::finalize_construction(world, e);

  std::vector<world::Entity> planted;
  world.ecs.each<BeingPlanted, Plantable>([&](world::Entity e, const BeingPlanted& site, const Plantable& def) {
    if (site_complete(site.work_done, def.work_required, site.needed)) planted.push_back(e);
  });
  for (const world::Entity e : planted) items::finalize_planting(world, e);
}

}  // namespace ormela::systems
